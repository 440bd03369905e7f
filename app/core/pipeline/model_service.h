#pragma once

// The two on-device models of one combination of settings: the speech recogniser and the language
// model opened through the runtime and wrapped for structuring. It loads them on demand, at most
// one load of each kind at a time (a failed load is forgotten, so the next call tries again),
// keeps them while any capture holds the service, unloads them once the settings have moved on
// and the last capture let go, and downloads, verifies, installs and deletes their files.
//
// A service is always held by a std::shared_ptr (std::make_shared): work it starts on its own
// (an unload on disposal, a shared load) keeps it alive until that work ends. Everything runs on
// the UI thread.

#include "core/pipeline/gemma_service.h"
#include "core/pipeline/llm_catalog.h"
#include "core/pipeline/model_environment.h"
#include "core/pipeline/models_not_downloaded_exception.h"
#include "core/pipeline/whisper_service.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class SharedOperation;

/// The settings a service is made for; a change of any of them makes a new service.
struct ModelServiceConfig {
    /// The speech model name: "base", "small" or "large-v3-turbo".
    QString whisperModel;
    /// Open the language model on the GPU.
    bool llmUseGpu = false;
    /// Run speech recognition on the GPU.
    bool asrUseGpu = false;
    /// The Vulkan device chosen for speech recognition.
    std::optional<int> asrGpuDevice;
    /// The language model in effect.
    LlmModel llm = LlmModel::e2b;

    bool operator==(const ModelServiceConfig &) const = default;
};

/// Receives download progress: a stage label ("Transcription model", "Language model") and the
/// fraction done, 0 to 1.
using ModelProgress = std::function<void(const QString &stage, double fraction)>;

class ModelService : public std::enable_shared_from_this<ModelService>
{
public:
    /// A service for `config`, unloaded, held by no capture. Create it with std::make_shared.
    ModelService(ModelServiceConfig config, ModelEnvironment environment);
    ~ModelService();
    ModelService(const ModelService &) = delete;
    ModelService &operator=(const ModelService &) = delete;

    /// The settings this service is for.
    const ModelServiceConfig &config() const { return m_config; }
    /// The speech model name.
    QString whisperModel() const { return m_config.whisperModel; }
    /// Whether the language model opens on the GPU.
    bool llmUseGpu() const { return m_config.llmUseGpu; }
    /// Whether speech recognition runs on the GPU.
    bool asrUseGpu() const { return m_config.asrUseGpu; }
    /// The Vulkan device chosen for speech recognition.
    std::optional<int> asrGpuDevice() const { return m_config.asrGpuDevice; }
    /// The language model in effect.
    LlmModel llm() const { return m_config.llm; }

    /// The loaded recogniser, or null.
    std::shared_ptr<WhisperService> whisper() const { return m_whisper; }
    /// The language model opened by the runtime, or null.
    std::shared_ptr<LlmInferenceModel> inferenceModel() const { return m_inferenceModel; }
    /// The structuring wrapper over the opened language model, or null.
    std::shared_ptr<GemmaService> gemma() const { return m_gemma; }
    /// Captures holding the service.
    int useCount() const { return m_useCount; }
    /// Whether the service unloads as soon as no capture holds it.
    bool disposePending() const { return m_disposePending; }

    // Holding and unloading.

    /// Pins the service for a capture; returns the number of holders before this one.
    int retain();
    /// Lets go of one pin (none below 0); unloads when no pin is left and an unload is pending.
    QCoro::Task<void> release();
    /// Unloads now (in the background) when no capture holds the service, else as soon as the last
    /// one lets go.
    void disposeWhenIdle();
    /// Waits for generation to halt and the recogniser to go idle, then closes and drops both
    /// models and forgets the loads. A load still in progress is let finish first, so that
    /// nothing it opens stays open after the unload.
    QCoro::Task<void> unload();

    // Loading.

    /// Loads both models; concurrent callers share one load, and a failed load is forgotten.
    /// Throws ModelsNotDownloadedException when a model file is missing or empty.
    QCoro::Task<void> ensureLoaded();
    /// Loads the recogniser alone, the same way.
    QCoro::Task<void> ensureWhisperLoaded();
    /// One full load; callers use ensureLoaded.
    QCoro::Task<void> _load();
    /// One recogniser load; callers use ensureWhisperLoaded.
    QCoro::Task<void> _loadWhisper();

    // Presence checks: true only for an existing file longer than 0 bytes.

    /// The speech model file of this service's size.
    QCoro::Task<bool> transcriptModelDownloaded();
    /// The speech model file named `whisperModel` ("base", "small", "large-v3-turbo").
    QCoro::Task<bool> whisperDownloaded(QString whisperModel);
    /// The language model file of this service's language model.
    QCoro::Task<bool> languageModelDownloaded();
    /// The speech model file and then, only when it is there, the language model file.
    QCoro::Task<bool> modelsDownloaded();

    // Downloads. A failure is logged as "model.download-failed" and passed on.

    /// Downloads (when missing) and verifies the speech model file and readies a recogniser that
    /// the service does not keep. Progress under "Transcription model".
    QCoro::Task<void> downloadTranscriptModels(ModelProgress onProgress = {});
    /// Downloads (when missing) and verifies the language model file, then installs it with the
    /// runtime; a file the runtime refuses is deleted. A LiteRT-LM file of the same model left by
    /// an earlier build is deleted first. Progress under "Language model"; `cancel` stops the
    /// transfer (the failure is then DownloadCancelledException).
    QCoro::Task<void> downloadLanguageModel(ModelProgress onProgress = {}, DownloadCancelToken cancel = {});
    /// The body of downloadLanguageModel, without the logging.
    QCoro::Task<void> _downloadLanguageModel(ModelProgress onProgress, DownloadCancelToken cancel);
    /// downloadTranscriptModels, then downloadLanguageModel without a cancel token.
    QCoro::Task<void> downloadModels(ModelProgress onProgress = {});

    // Deletions. A missing file is not an error; a file that cannot be deleted throws
    // ModelFileException.

    /// Closes the language model and deletes its file and its installation.
    QCoro::Task<void> deleteLanguageModel();
    /// Deletes the file of `model` (and a LiteRT-LM file of it left by an earlier build) and, when
    /// the runtime has it installed, its installation.
    QCoro::Task<void> removeLanguageModelFile(LlmModel model);
    /// Drops the recogniser once idle, forgets both loads and deletes the speech model file.
    QCoro::Task<void> deleteTranscriptModels();

    /// The display name of the language model in effect.
    QString llmLabel() const;

private:
    std::shared_ptr<WhisperService> makeWhisper() const;
    LlmRuntime &runtime() const;
    QString llmPath(LlmModel model) const;
    // Where earlier builds kept `model` as a LiteRT-LM file.
    QString staleLiteRtPath(LlmModel model) const;
    QCoro::Task<void> closeLanguageModel();
    std::shared_ptr<SharedOperation> startLoad(bool whisperOnly);
    static QCoro::Task<void> forgetOnFailure(std::shared_ptr<ModelService> self, std::shared_ptr<SharedOperation> load,
                                             bool whisperOnly);
    static QCoro::Task<void> unloadInBackground(std::shared_ptr<ModelService> self);

    ModelServiceConfig m_config;
    ModelEnvironment m_environment;
    std::shared_ptr<WhisperService> m_whisper;
    std::shared_ptr<LlmInferenceModel> m_inferenceModel;
    std::shared_ptr<GemmaService> m_gemma;
    std::shared_ptr<SharedOperation> m_loadFuture;
    std::shared_ptr<SharedOperation> m_whisperLoadFuture;
    int m_useCount = 0;
    bool m_disposePending = false;
};

} // namespace orvane
