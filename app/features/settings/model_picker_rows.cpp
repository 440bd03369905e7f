/*
 * Derives picker rows and question texts from plain inputs, without holding state.
 * modelPickerRows() matches the catalogue against the inputs in one pass, and a row then works out
 * its subtitle, end icon and percentage from its own fields.
 */
#include "features/settings/model_picker_rows.h"

#include <cmath>

namespace orvane {

QString ModelPickerRow::subtitle() const
{
    if (installed && !downloading)
        return spec.description + QStringLiteral(" \u00b7 Installed");
    return spec.description;
}

ModelPickerTrailing ModelPickerRow::trailing() const
{
    // The order decides: a model that is both installed and downloading shows the download, and
    // one that is installed and queued shows the queue entry.
    if (downloading)
        return ModelPickerTrailing::downloading;
    if (queued)
        return ModelPickerTrailing::queued;
    if (!installed)
        return ModelPickerTrailing::download;
    return ModelPickerTrailing::installed;
}

QString ModelPickerRow::percentText() const
{
    // Rounds to the nearest whole, so 0.424 gives 42% and 0.996 already gives 100% before the
    // download ends.
    return QString::number(std::lround(progress * 100.0)) + u'%';
}

QList<ModelPickerRow> modelPickerRows(const ModelPickerInputs &inputs)
{
    const ModelDownloadState &download = inputs.download;
    // A queued model alone doesn't make the list busy; only a running download does.
    const bool busy = download.status == ModelDownloadStatus::downloading;
    QList<ModelPickerRow> rows;
    for (const auto &entry : EnumNames<LlmModel>::entries) {
        const LlmSpec spec = llmSpec(entry.value);
        if (spec.hiddenOnDesktop)
            continue;
        // busy and progress are the same on all rows; progress describes a row only where
        // downloading is set.
        rows.append({.spec = spec,
                     .selected = entry.value == inputs.effective,
                     .installed = inputs.installed.contains(entry.value),
                     .recommended = entry.value == LlmModel::e2b,
                     .downloading = busy && download.llm == entry.value,
                     .queued = download.queuedLlm == entry.value,
                     .busy = busy,
                     .progress = download.progress});
    }
    return rows;
}

QString modelDownloadQuestionText(const LlmSpec &spec, bool busy)
{
    QString text = spec.label + QStringLiteral(" runs fully on-device. It's a one-time ") + spec.downloadSize()
        + QStringLiteral(" download.");
    if (busy)
        text += QStringLiteral(" Another download is in progress, so this one starts as soon as that finishes.");
    return text;
}

QString modelRemovalQuestionText(const LlmSpec &spec, bool interrupting)
{
    if (interrupting) {
        return QStringLiteral("A note is currently being transcribed and structured with this model. Removing it now "
                              "will discard that in-progress note, then free ")
            + spec.downloadSize() + u'.';
    }
    return QStringLiteral("This frees ") + spec.downloadSize()
        + QStringLiteral(". On-device note structuring with this model stops working until you download it again.");
}

} // namespace orvane
