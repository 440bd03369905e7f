/*
 * Collects what seven providers report into m_inputs and derives the page's rows from it with
 * settingsAiRows. The user's choices go the other way: a setter changes a controller, and the new
 * value comes back through the watch and recompute rather than being written to m_inputs directly.
 * Choices that need a question or a file check run as coroutines, which hold a QPointer to the
 * model and test it after waiting. The usage figures are watched separately, only while the cloud
 * rows show.
 */
#include "features/settings/settings_ai_model.h"

#include "core/app/asr_gpu_flags.h"
#include "core/app/asr_gpu_service.h"
#include "core/app/capture_settings_provider.h"
#include "core/app/cloud_consent.h"
#include "core/app/model_download_controller.h"
#include "core/app/run_detached.h"
#include "core/pipeline/asr_catalog.h"
#include "core/pipeline/model_providers.h"
#include "core/widgets/models/asr_model_download_prompt.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"
#include "features/settings/model_picker_sheet.h"
#include "features/settings/pro_usage_provider.h"
#include "platform/state/qml_provider_scope.h"

#include <QQmlEngine>

namespace orvane {

namespace {

// What an availability answer says: none while it is not known (loading without an earlier
// answer, or failed).
std::optional<bool> knownAnswer(const AsyncValue<bool> &value)
{
    // While a reload still carries its earlier answer, that answer is used, so the rows do not
    // fall back to unknown. An error hides even an earlier answer.
    if (value.hasValue() && !value.hasError())
        return value.value();
    return std::nullopt;
}

struct AsrDownloadQuestion {
    QString title;
    QString text;
};

AsrDownloadQuestion asrDownloadQuestion(AsrModel model)
{
    switch (model) {
    case AsrModel::base:
        return {QStringLiteral("Download the Base model?"),
                QStringLiteral("Whisper Base is the lighter, faster model. It's a one-time about 150 MB "
                               "download\u2014your current model stays installed.")};
    case AsrModel::small:
        return {QStringLiteral("Download the Small model?"),
                QStringLiteral("Whisper Small transcribes proper nouns and jargon more accurately than Base. It's a "
                               "one-time about 490 MB download\u2014your current model stays installed.")};
    case AsrModel::largeTurbo:
        return {QStringLiteral("Download the Large model?"),
                QStringLiteral("Whisper large-v3-turbo is the most accurate model. It's a one-time about 1.6 GB "
                               "download\u2014your current model stays installed. It's fast with GPU transcription; "
                               "on the CPU it's much slower.")};
    }
    // Reached only by a value outside the listed sizes; both texts are then empty.
    return {};
}

// A capture whose on-device work the removal of a model would pull out from under it.
bool captureRunsOnDevice(ProviderContainer &container)
{
    const CaptureStage stage = container.read(captureControllerProvider).stage;
    // Stages other than recording and processing do not count, and neither does a capture that
    // uses the cloud, since it does not need the local model.
    const bool running = stage == CaptureStage::recording || stageIsProcessing(stage);
    return running && !container.notifier(captureControllerProvider).usesCloud();
}

} // namespace

// The rows are computed from default inputs, so bindings have a full set to read before start and
// recompute has one to compare with. The initializer reads m_inputs, so that member has to be
// declared ahead of m_rows.
SettingsAiModel::SettingsAiModel(QObject *parent)
    : QObject(parent)
    , m_rows(settingsAiRows(m_inputs))
{
}

SettingsAiModel::~SettingsAiModel() = default;

void SettingsAiModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void SettingsAiModel::start(ProviderContainer &container)
{
    // A second call is ignored; otherwise each provider would be watched twice.
    if (m_container)
        return;
    m_container = &container;
    // Each callback replaces its own part of m_inputs and recomputes from the whole, so the order
    // in which the providers report does not affect the final rows.
    m_subscriptions.push_back(container.watch(captureSettingsProvider, [this](const CaptureSettings &settings) {
        m_inputs.settings = settings;
        recompute();
    }));
    m_subscriptions.push_back(container.watch(transcriptModelsAvailableProvider, [this](const AsyncValue<bool> &value) {
        m_inputs.transcriptModelPresent = knownAnswer(value);
        recompute();
    }));
    m_subscriptions.push_back(container.watch(languageModelAvailableProvider, [this](const AsyncValue<bool> &value) {
        m_inputs.languageModelPresent = knownAnswer(value);
        recompute();
    }));
    m_subscriptions.push_back(container.watch(modelDownloadControllerProvider, [this](const ModelDownloadState &state) {
        m_inputs.download = state;
        recompute();
    }));
    m_subscriptions.push_back(container.watch(effectiveLlmProvider, [this](LlmModel model) {
        m_inputs.effectiveLlm = model;
        recompute();
    }));
    // While the GPUs are being listed the list counts as empty.
    m_subscriptions.push_back(container.watch(asrGpusProvider, [this](const AsyncValue<QList<AsrGpu>> &value) {
        // Kept apart from the list because an empty list has two meanings: not known yet, or no
        // GPU found. asrBackendDisabledTap tells them apart by this flag.
        m_inputs.gpusLoading = value.isLoading();
        m_inputs.gpus = !value.isLoading() && value.hasValue() ? value.value() : QList<AsrGpu>();
        recompute();
    }));
    m_subscriptions.push_back(container.watch(asrGpuRestartPendingProvider, [this](bool pending) {
        m_inputs.restartPending = pending;
        recompute();
    }));
}

void SettingsAiModel::recompute()
{
    SettingsAiRows rows = settingsAiRows(m_inputs);
    // Inputs can change without altering a row; the signal is held back then, so QML does not
    // rebuild its bindings for nothing.
    const bool changed = !(rows == m_rows);
    m_rows = std::move(rows);
    if (changed)
        Q_EMIT rowsChanged();
    // Called even when the rows are equal, because followUsage itself ignores a repeated value.
    followUsage(m_rows.cloudRows);
}

void SettingsAiModel::followUsage(bool shown)
{
    if (shown == m_followingUsage || !m_container)
        return;
    m_followingUsage = shown;
    if (!shown) {
        // Letting go of the watch lets the auto-disposed provider drop its result, so showing the
        // rows again asks for new figures. m_usage is kept and stays in view while that request
        // loads.
        m_usageSubscription.cancel();
        return;
    }
    m_usageSubscription = m_container->watch(proUsageProvider, [this](const AsyncValue<std::optional<ProUsage>> &value) {
        // A reload keeps the figures on screen until the new ones arrive.
        std::optional<ProUsage> usage;
        // A failed request normally arrives here as a value holding nullopt, because loadProUsage
        // catches standard exceptions, and so it clears the figures. An error that is not loading
        // clears them too.
        if (value.hasValue() && !value.hasError())
            usage = value.value();
        else if (value.isLoading())
            usage = m_usage;
        if (usage == m_usage)
            return;
        m_usage = usage;
        Q_EMIT usageChanged();
    });
}

// Null until start has run, so callers have to check it. The controller is looked up on each call
// rather than stored.
CaptureSettingsController *SettingsAiModel::controller() const
{
    return m_container ? &m_container->notifier(captureSettingsProvider).controller() : nullptr;
}

void SettingsAiModel::setCloudIndex(int index)
{
    // Index 1 turns cloud processing on and needs consent first; any other index turns it off at
    // once, without a question.
    if (index == 1) {
        runDetached(enableCloud());
        return;
    }
    if (CaptureSettingsController *settings = controller())
        settings->setCloudProcessingEnabled(false);
}

QCoro::Task<void> SettingsAiModel::enableCloud()
{
    if (!m_container)
        co_return;
    const QPointer<SettingsAiModel> self(this);
    ProviderContainer &container = *m_container;
    // Without agreement nothing is written and the setting stays as it was.
    auto asking = ensureCloudConsent(container, this);
    const bool agreed = co_await asking;
    if (!self || !agreed)
        co_return;
    container.notifier(captureSettingsProvider).controller().setCloudProcessingEnabled(true);
}

void SettingsAiModel::setCloudAsrModeIndex(int index)
{
    CaptureSettingsController *settings = controller();
    // While speaker detection is on, a choice of mode is ignored. Otherwise index 1 means accuracy
    // and any other index means speed.
    if (settings && !m_inputs.settings.detectSpeakers)
        settings->setCloudAsrMode(index == 1 ? CloudAsrMode::accuracy : CloudAsrMode::speed);
}

void SettingsAiModel::setDetectSpeakersIndex(int index)
{
    if (CaptureSettingsController *settings = controller())
        settings->setDetectSpeakers(index == 1);
}

void SettingsAiModel::setProseStrengthIndex(int index)
{
    CaptureSettingsController *settings = controller();
    // The range is checked before the cast, so an index of -1 for no selection is dropped. This
    // relies on high being the last strength.
    if (settings && index >= 0 && index <= int(CloudProseStrength::high))
        settings->setCloudProseStrength(CloudProseStrength(index));
}

void SettingsAiModel::downloadTranscriptModel()
{
    if (m_container)
        m_container->notifier(modelDownloadControllerProvider).downloadTranscriptModels();
}

void SettingsAiModel::removeTranscriptModel()
{
    runDetached(confirmDeleteTranscript());
}

QCoro::Task<void> SettingsAiModel::confirmDeleteTranscript()
{
    if (!m_container)
        co_return;
    const QPointer<SettingsAiModel> self(this);
    ProviderContainer &container = *m_container;
    // Read before asking because it decides which question is shown: with a capture running on the
    // device, agreeing also means agreeing to lose it.
    const bool busy = captureRunsOnDevice(container);
    ConfirmPrompt question{.title = QStringLiteral("Remove transcription models?")};
    if (busy) {
        question.message = QStringLiteral("A recording or note is currently being processed. Removing the "
                                          "transcription model now will discard that in-progress capture, then free "
                                          "~150 MB.");
        question.confirmLabel = QStringLiteral("Discard & remove");
    } else {
        question.message = QStringLiteral("This frees ~150 MB. On-device transcription stops working until you "
                                          "download it again. (The language model is kept.)");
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
        if (busy && captureRunsOnDevice(container)) {
            // The discard has to finish before the deletion starts. If it throws, the deletion is
            // skipped and the toast below is shown.
            auto discarding = container.notifier(captureControllerProvider).discard();
            co_await discarding;
        }
        auto deleting = container.notifier(modelDownloadControllerProvider).deleteTranscriptModels();
        co_await deleting;
    } catch (const std::exception &) {
        showOrvaneToast(QStringLiteral("Could not remove the transcription model."));
    }
}

void SettingsAiModel::setAsrModelIndex(int index)
{
    // largeTurbo has to stay the last size, or sizes after it could not be picked. An index out of
    // range is dropped.
    if (index >= 0 && index <= int(AsrModel::largeTurbo))
        runDetached(pickAsr(AsrModel(index)));
}

QCoro::Task<void> SettingsAiModel::pickAsr(AsrModel model)
{
    // Picking the current size does nothing, even if its file is missing; downloadTranscriptModel
    // covers that case.
    if (!m_container || model == m_inputs.settings.asrModel)
        co_return;
    const QPointer<SettingsAiModel> self(this);
    ProviderContainer &container = *m_container;
    const std::shared_ptr<ModelService> service = container.read(modelServiceProvider);
    auto checking = service->whisperDownloaded(asrModelName(model));
    const bool present = co_await checking;
    if (!self)
        co_return;
    // A size already on disk is selected straight away, with no question and no download.
    if (present) {
        container.notifier(captureSettingsProvider).controller().setAsrModel(model);
        co_return;
    }
    const AsrDownloadQuestion question = asrDownloadQuestion(model);
    auto asking = showAsrModelDownloadPrompt(container, question.text, question.title);
    // The setting has not been touched yet, so a refusal or an empty answer leaves the previous
    // size selected.
    const std::optional<bool> answer = co_await asking;
    if (!self || answer != true)
        co_return;
    // The download fetches the file of the size now selected.
    container.notifier(captureSettingsProvider).controller().setAsrModel(model);
    container.notifier(modelDownloadControllerProvider).downloadTranscriptModels();
}

void SettingsAiModel::setAsrBackendIndex(int index)
{
    // The row's enabled state is checked here as well, so a call from a disabled control changes
    // nothing.
    if (CaptureSettingsController *settings = controller(); settings && m_rows.asrBackendEnabled)
        settings->setAsrBackend(index == 1 ? AsrBackend::gpu : AsrBackend::cpu);
}

void SettingsAiModel::asrBackendDisabledTap()
{
    // While the GPUs are still being listed the tap stays silent, because it is not yet known that
    // there is none.
    if (!m_inputs.gpusLoading)
        showOrvaneToast(QStringLiteral("Could not detect an available GPU."));
}

void SettingsAiModel::openGpuMenu(QQuickItem *anchor)
{
    runDetached(pickAsrGpu(anchor));
}

// The automatic choice comes first and GPU i of the list becomes item i + 1, an order pickAsrGpu
// depends on. An empty device selects the automatic item; a stored device that is not in the list
// selects none.
QList<SheetMenuItem> SettingsAiModel::gpuMenuItems(const QList<AsrGpu> &gpus, std::optional<int> device)
{
    QList<SheetMenuItem> items{{.label = QStringLiteral("Automatic (best GPU)"),
                                .selected = !device,
                                .subtitle = QStringLiteral("Recommended")}};
    for (const AsrGpu &gpu : gpus) {
        // The device is matched by the GPU's own index, not its place in the list: with GPUs 0 and
        // 2 and device 2, the third item is selected. Any type other than "discrete" is labelled
        // integrated.
        items.append({.label = gpu.name,
                      .selected = device == gpu.index,
                      .subtitle = gpu.type == u"discrete" ? QStringLiteral("Discrete GPU")
                                                          : QStringLiteral("Integrated GPU")});
    }
    return items;
}

QCoro::Task<void> SettingsAiModel::pickAsrGpu(QPointer<QQuickItem> anchor)
{
    if (!m_container)
        co_return;
    const QPointer<SettingsAiModel> self(this);
    // A copy, so that labels and tap handlers are built from the same list.
    const QList<AsrGpu> gpus = m_inputs.gpus;
    QList<SheetMenuItem> items = gpuMenuItems(gpus, m_inputs.settings.asrGpuDevice);
    // The handlers hold a QPointer because the menu may still be open when the page has gone; a
    // tap then does nothing.
    items[0].onTap = [self] {
        if (self)
            self->chooseGpu(std::nullopt);
    };
    for (qsizetype i = 0; i < gpus.size(); ++i) {
        // The GPU's own index is captured, not i: for GPUs 0 and 2, i = 1 fills item 2 and chooses
        // device 2.
        items[i + 1].onTap = [self, index = gpus.at(i).index] {
            if (self)
                self->chooseGpu(index);
        };
    }
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    auto menu = prompts->sheetMenu({.items = std::move(items), .anchor = anchor});
    co_await menu;
}

void SettingsAiModel::chooseGpu(std::optional<int> device)
{
    CaptureSettingsController *settings = controller();
    // Choosing the current device again stops here, so it does not ask for a restart. A controller
    // that is not null also means m_container is set, which the lines below rely on.
    if (!settings || device == m_inputs.settings.asrGpuDevice)
        return;
    settings->setAsrGpuDevice(device);
    // The speech library picks its device once per process: after a GPU run, the new choice
    // only takes effect with a restart.
    if (m_container->read(asrGpuLockedProvider))
        m_container->notifier(asrGpuRestartPendingProvider).set();
}

void SettingsAiModel::openLanguageModels()
{
    if (m_container)
        runDetached(showModelPickerSheet(*m_container));
}

void SettingsAiModel::setGemmaBackendIndex(int index)
{
    // As for transcription, the call is ignored while the row is disabled; index 1 is the GPU and
    // any other index the CPU.
    if (CaptureSettingsController *settings = controller(); settings && m_rows.gemmaBackendEnabled)
        settings->setBackend(index == 1 ? GemmaBackend::gpu : GemmaBackend::cpu);
}

void SettingsAiModel::gemmaBackendDisabledTap()
{
    // Shown at once, without the loading check that asrBackendDisabledTap makes.
    showOrvaneToast(QStringLiteral("GPU processing unavailable for this model."));
}

} // namespace orvane
