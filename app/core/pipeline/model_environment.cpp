/*
 * Wires the model service's surroundings to the real host. ModelEnvironment::system() fills each
 * slot with a function or object that forwards to the runtime, store, verifier, GPU service or
 * device statistics. The small coroutines above it adapt argument and result types where the slot
 * and the service differ.
 */
#include "core/pipeline/model_environment.h"

#include "core/app/asr_gpu_service.h"
#include "core/app/device_stats.h"
#include "core/pipeline/model_store.h"
#include "core/pipeline/model_verifier.h"
#include "platform/llm/llama_runtime.h"
#include "platform/speech/whisper_engine.h"

#include <utility>

namespace orvane {

namespace {

QCoro::Task<void> configureHostAsrGpu(bool useGpu, int device)
{
    // The slot marks "no device chosen" with a negative number, the service with an empty
    // optional: -1 becomes nullopt, 0 stays device 0.
    auto call = AsrGpuService::configure(device < 0 ? std::nullopt : std::optional<int>(device), useGpu);
    co_await call;
}

// A build without a model store answers every download at once, before any request.
QCoro::Task<void> downloadFromStore(QString destination, DownloadProgress onProgress, QString url,
                                    DownloadCancelToken cancel, QString notificationGroup)
{
    requireModelStore();
    // The null client makes streamDownload create its own network manager for each download.
    auto downloading = streamDownload(std::move(destination), std::move(onProgress), std::move(url), std::move(cancel),
                                      nullptr, std::move(notificationGroup));
    co_await downloading;
}

QCoro::Task<std::optional<qint64>> hostPhysicalMemory()
{
    auto read = DeviceStats::read();
    const auto snapshot = co_await read;
    // Empty both when there is no snapshot and when the snapshot lacks the figure.
    co_return snapshot ? snapshot->physicalMemoryBytes : std::nullopt;
}

} // namespace

ModelEnvironment ModelEnvironment::system()
{
    ModelEnvironment environment;
    environment.runtime = std::make_shared<LlamaRuntime>();
    environment.download = downloadFromStore;
    environment.verify = [](QString path, QString fileName) {
        return ModelVerifier::shared().verifyDownloadedArtifact(std::move(path), std::move(fileName));
    };
    environment.configureAsrGpu = configureHostAsrGpu;
    // Each call creates a separate engine, while the runtime above is one object shared by copies
    // of this environment.
    environment.createSpeechEngine = [] { return std::shared_ptr<SpeechEngine>(std::make_shared<WhisperEngine>()); };
    environment.physicalMemoryBytes = hostPhysicalMemory;
    environment.llmRoots = LlmFolderRoots::system();
    return environment;
}

} // namespace orvane
