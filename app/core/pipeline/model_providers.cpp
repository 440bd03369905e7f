#include "core/pipeline/model_providers.h"

#include "core/pipeline/asr_catalog.h"

#include <utility>

namespace orvane {

namespace {

QCoro::Task<std::optional<qint64>> askPhysicalMemory(ModelEnvironment::PhysicalMemory physicalMemory)
{
    if (!physicalMemory)
        co_return std::nullopt;
    auto reading = physicalMemory();
    co_return co_await reading;
}

QCoro::Task<QList<LlmModel>> findInstalledLlms(LlmFolderRoots roots)
{
    QList<LlmModel> installed;
    for (const auto &entry : EnumNames<LlmModel>::entries) {
        auto checking = llmModelDownloaded(entry.value, roots);
        if (co_await checking)
            installed.append(entry.value);
    }
    co_return installed;
}

} // namespace

namespace detail {

QCoro::Task<std::optional<qint64>> readDeviceRam(Ref &ref)
{
    return askPhysicalMemory(ref.read(modelEnvironmentProvider).physicalMemoryBytes);
}

LlmModel resolveEffectiveLlm(Ref &ref)
{
    // Only a dependency: the memory reading may later narrow the choice, but does not now.
    static_cast<void>(ref.watch(deviceRamProvider));
    return resolveLlm(ref.watch(captureSettingsProvider, [](const CaptureSettings &s) { return s.selectedLlm; }));
}

std::shared_ptr<ModelService> buildModelService(Ref &ref)
{
    // Each setting through its own selection, so that other settings do not make a new service.
    ModelServiceConfig config;
    config.whisperModel = asrModelName(ref.watch(captureSettingsProvider, [](const CaptureSettings &s) {
        return s.asrModel;
    }));
    config.llm = ref.watch(effectiveLlmProvider);
    // e4b always runs on the CPU, so its service does not even watch the backend.
    if (config.llm != LlmModel::e4b) {
        config.llmUseGpu = ref.watch(captureSettingsProvider, [](const CaptureSettings &s) {
            return s.gemmaBackend == GemmaBackend::gpu;
        });
    }
    config.asrUseGpu = ref.watch(captureSettingsProvider, [](const CaptureSettings &s) {
        return s.asrBackend == AsrBackend::gpu;
    });
    config.asrGpuDevice = ref.watch(captureSettingsProvider, [](const CaptureSettings &s) { return s.asrGpuDevice; });

    auto service = std::make_shared<ModelService>(std::move(config), ref.read(modelEnvironmentProvider));
    // A capture that holds the replaced service keeps it loaded until it lets go.
    ref.onDispose([service] { service->disposeWhenIdle(); });
    return service;
}

QCoro::Task<bool> transcriptModelsAvailable(Ref &ref)
{
    return ref.watch(modelServiceProvider)->transcriptModelDownloaded();
}

QCoro::Task<bool> languageModelAvailable(Ref &ref)
{
    return ref.watch(modelServiceProvider)->languageModelDownloaded();
}

QCoro::Task<bool> modelsAvailable(Ref &ref)
{
    return ref.watch(modelServiceProvider)->modelsDownloaded();
}

QCoro::Task<QList<LlmModel>> installedLlms(Ref &ref)
{
    return findInstalledLlms(ref.read(modelEnvironmentProvider).llmRoots);
}

} // namespace detail

} // namespace orvane
