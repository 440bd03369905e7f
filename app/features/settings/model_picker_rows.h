#pragma once

// The rows of the language-model picker as plain data: one per catalogue model that the desktop
// lists, in catalogue order, with what it shows and how it reacts. ModelPickerModel builds them
// from the observed values on every change.

#include "core/app/model_download_controller.h"
#include "core/pipeline/llm_catalog.h"

#include <QList>
#include <QString>

namespace orvane {

/// The values the picker follows.
struct ModelPickerInputs {
    /// The model in use.
    LlmModel effective = LlmModel::e2b;
    /// The models whose file is present; empty while not yet known.
    QList<LlmModel> installed;
    ModelDownloadState download;
};

/// What a row shows at its end.
enum class ModelPickerTrailing {
    /// The percentage, a progress ring and a stop icon.
    downloading,
    /// "Queued" and an icon that drops the request.
    queued,
    /// A download icon.
    download,
    /// The in-use dot when selected, and a trash icon.
    installed,
};

struct ModelPickerRow {
    LlmSpec spec;
    /// The model in use.
    bool selected = false;
    bool installed = false;
    bool recommended = false;
    /// This model is being downloaded.
    bool downloading = false;
    /// This model waits in the download queue.
    bool queued = false;
    /// Some download is running.
    bool busy = false;
    double progress = 0.0;

    /// Dimmed and deaf to taps on the row (its end icons still work): another model downloads and
    /// this one could be switched to.
    bool disabled() const { return busy && !downloading && installed; }
    /// The description, with " · Installed" for an installed model that is not downloading.
    QString subtitle() const;
    ModelPickerTrailing trailing() const;
    /// The progress as a whole percentage: "42%".
    QString percentText() const;
};

/// The rows for `inputs`. Models the desktop hides are never listed, even when present.
QList<ModelPickerRow> modelPickerRows(const ModelPickerInputs &inputs);

/// The download question's text for `spec`; `busy` adds that it will wait for the running one.
QString modelDownloadQuestionText(const LlmSpec &spec, bool busy);
/// The removal question's text for `spec`; `interrupting` when it discards a capture that uses it.
QString modelRemovalQuestionText(const LlmSpec &spec, bool interrupting);

} // namespace orvane
