/*
 * Keeps a fixed list of rows in step with the observed selection, installed files and downloads,
 * and turns taps into selection changes, downloads and removals. The three model watchers each
 * store their value in m_inputs and call rebuild(), which derives fresh rows and signals those
 * that differ; the bottom inset is handled apart. Actions don't edit rows: they go to the settings
 * or the controllers, and the rows follow through the watchers. The question coroutines copy what
 * they need before waiting, because a rebuild or the model's destruction can happen meanwhile.
 */
#include "features/settings/model_picker_model.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/model_download_controller.h"
#include "core/app/run_detached.h"
#include "core/pipeline/model_providers.h"
#include "core/widgets/models/asr_model_download_prompt.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"
#include "platform/state/qml_provider_scope.h"
#include "router/pane_layout.h"

#include <QPointer>
#include <QQmlEngine>

namespace orvane {

namespace {

QString trailingName(ModelPickerTrailing trailing)
{
    switch (trailing) {
    case ModelPickerTrailing::downloading:
        return QStringLiteral("downloading");
    case ModelPickerTrailing::queued:
        return QStringLiteral("queued");
    case ModelPickerTrailing::download:
        return QStringLiteral("download");
    case ModelPickerTrailing::installed:
        return QStringLiteral("installed");
    }
    return {};
}

// Everything a row shows, to tell whether it changed.
bool sameLook(const ModelPickerRow &a, const ModelPickerRow &b)
{
    // The spec is compared by its model alone, because the catalogue gives a model one fixed spec.
    // busy is included since it decides disabled(). A field added to what a row shows has to be
    // compared here too, or views keep the old value.
    return a.spec.model == b.spec.model && a.selected == b.selected && a.installed == b.installed
        && a.recommended == b.recommended && a.downloading == b.downloading && a.queued == b.queued
        && a.busy == b.busy && a.progress == b.progress;
}

// An on-device capture that uses the language model in effect.
bool captureUsesModel(ProviderContainer &container, LlmModel model)
{
    // Processing counts as well as recording, so a capture still holds the model after the
    // recording stops; one that uses the cloud doesn't.
    const CaptureStage stage = container.read(captureControllerProvider).stage;
    const bool running = stage == CaptureStage::recording || stageIsProcessing(stage);
    return running && !container.notifier(captureControllerProvider).usesCloud()
        && container.read(effectiveLlmProvider) == model;
}

} // namespace

// m_inputs is declared before m_rows and so is ready when the rows are built from it. This first
// build fixes the row count, as rebuild() only replaces rows in place.
ModelPickerModel::ModelPickerModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows(modelPickerRows(m_inputs))
{
}

ModelPickerModel::~ModelPickerModel() = default;

void ModelPickerModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void ModelPickerModel::start(ProviderContainer &container)
{
    // A second call would register the watchers twice, so the first container stays.
    if (m_container)
        return;
    m_container = &container;
    m_subscriptions.push_back(container.watch(effectiveLlmProvider, [this](LlmModel model) {
        m_inputs.effective = model;
        rebuild();
    }));
    // While the check runs again the last answer stays; before the first one nothing is installed.
    m_subscriptions.push_back(container.watch(installedLlmsProvider, [this](const AsyncValue<QList<LlmModel>> &value) {
        // A failed check empties the list even when an older value is still there, so the rows
        // then show as not installed.
        m_inputs.installed = value.hasValue() && !value.hasError() ? value.value() : QList<LlmModel>();
        rebuild();
    }));
    m_subscriptions.push_back(container.watch(modelDownloadControllerProvider, [this](const ModelDownloadState &state) {
        m_inputs.download = state;
        rebuild();
    }));
    m_subscriptions.push_back(container.watch(bottomBarsInsetProvider(true), [this](int inset) {
        if (inset == m_bottomInset)
            return;
        m_bottomInset = inset;
        Q_EMIT bottomInsetChanged();
    }));
}

void ModelPickerModel::rebuild()
{
    const QList<ModelPickerRow> rows = modelPickerRows(m_inputs);
    // The catalogue is fixed, so the rows stay; only what they show changes.
    for (qsizetype i = 0; i < rows.size() && i < m_rows.size(); ++i) {
        if (sameLook(rows.at(i), m_rows.at(i)))
            continue;
        m_rows[i] = rows.at(i);
        // The row is stored before the signal because views read data() in response; without a
        // role list, all roles count as changed.
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

int ModelPickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ModelPickerModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of another model, out of range or with a parent, so at() below gets an
    // existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ModelPickerRow &row = m_rows.at(index.row());
    switch (role) {
    case ModelRole:
        return enumName(row.spec.model);
    case LabelRole:
        return row.spec.label;
    case SubtitleRole:
        return row.subtitle();
    case RecommendedRole:
        return row.recommended;
    case SelectedRole:
        return row.selected;
    case DisabledRole:
        return row.disabled();
    case TrailingRole:
        return trailingName(row.trailing());
    case ProgressRole:
        return row.progress;
    case PercentRole:
        return row.percentText();
    default:
        return {};
    }
}

QHash<int, QByteArray> ModelPickerModel::roleNames() const
{
    return {{ModelRole, "modelName"},         {LabelRole, "label"},       {SubtitleRole, "subtitle"},
            {RecommendedRole, "recommended"}, {SelectedRole, "selected"}, {DisabledRole, "disabled"},
            {TrailingRole, "trailing"},   {ProgressRole, "progress"}, {PercentRole, "percent"}};
}

// The pointer leads into m_rows, which rebuild() overwrites, so it must not be used after a
// suspension.
const ModelPickerRow *ModelPickerModel::rowOf(LlmModel model) const
{
    for (const ModelPickerRow &row : m_rows) {
        if (row.spec.model == model)
            return &row;
    }
    return nullptr;
}

void ModelPickerModel::tap(int row)
{
    if (row >= 0 && row < m_rows.size())
        runDetached(onTap(m_rows.at(row).spec.model));
}

QCoro::Task<void> ModelPickerModel::onTap(LlmModel model)
{
    const ModelPickerRow *row = rowOf(model);
    // disabled() covers an installed model while another one downloads. A missing model passes
    // even then, and the question tells the user that its download will wait.
    if (!m_container || !row || row->disabled() || row->downloading || row->queued)
        co_return;
    ProviderContainer &container = *m_container;
    CaptureSettingsNotifier &settings = container.notifier(captureSettingsProvider);
    if (row->installed) {
        settings.controller().setSelectedLlm(model);
        co_return;
    }
    const QPointer<ModelPickerModel> self(this);
    const LlmSpec spec = row->spec;
    // Must be read before setSelectedLlm() below; afterwards it would hold the new model and the
    // old selection would be lost.
    const std::optional<LlmModel> previous = container.read(captureSettingsProvider).selectedLlm;
    auto asking = showAsrModelDownloadPrompt(container, modelDownloadQuestionText(spec, row->busy),
                                             QStringLiteral("Download ") + spec.label + u'?');
    const std::optional<bool> answer = co_await asking;
    // No answer and a refusal are treated alike, since an empty optional also differs from true.
    if (!self || answer != true)
        co_return;
    settings.controller().setSelectedLlm(model);
    container.notifier(modelDownloadControllerProvider).downloadLanguageModel(previous);
}

void ModelPickerModel::remove(int row)
{
    if (row >= 0 && row < m_rows.size())
        runDetached(confirmDelete(m_rows.at(row).spec.model));
}

QCoro::Task<void> ModelPickerModel::confirmDelete(LlmModel model)
{
    const ModelPickerRow *row = rowOf(model);
    if (!m_container || !row)
        co_return;
    const QPointer<ModelPickerModel> self(this);
    ProviderContainer &container = *m_container;
    // A copy, since the failure toast needs the label after several suspensions, when row may be
    // stale and the model gone.
    const LlmSpec spec = row->spec;
    const bool interrupting = captureUsesModel(container, model);
    ConfirmPrompt question{.message = modelRemovalQuestionText(spec, interrupting),
                           .title = QStringLiteral("Remove ") + spec.label + u'?'};
    if (interrupting) {
        question.confirmLabel = QStringLiteral("Discard & remove");
    } else {
        question.confirmLabel = QStringLiteral("Remove");
        question.destructive = false;
    }
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm(std::move(question));
    const std::optional<bool> answer = co_await asking;
    if (!self || answer != true)
        co_return;
    try {
        // The capture may have ended while the question was open; only a running one is discarded.
        if (interrupting && captureUsesModel(container, model)) {
            // Awaited before the deletion starts, so that the capture is given up before its
            // model's file goes. A failure here also skips the deletion.
            auto discarding = container.notifier(captureControllerProvider).discard();
            co_await discarding;
        }
        auto deleting = container.notifier(modelDownloadControllerProvider).deleteLanguageModelFor(model);
        co_await deleting;
    } catch (const std::exception &) {
        // Only locals are used here, as the model's existence isn't checked again after the
        // answer.
        showOrvaneToast(QStringLiteral("Could not remove ") + spec.label + u'.');
    }
}

void ModelPickerModel::stopDownload()
{
    // Waits for the shared stop question of the download prompts.
    (void)m_container;
}

void ModelPickerModel::dropQueued()
{
    // No row is needed, because the download state holds a single queued language model.
    if (m_container)
        m_container->notifier(modelDownloadControllerProvider).cancelQueuedDownload();
}

} // namespace orvane
