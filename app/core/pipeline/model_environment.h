#pragma once

// What the model service uses of its surroundings: the language-model runtime, the model store,
// the verifier, the host's speech-GPU and device-statistics channels and the folders. The running
// application uses `system()` as start-up completes it; tests put doubles in its place.

#include "core/pipeline/model_download.h"
#include "core/pipeline/model_paths.h"
#include "platform/llm/llm_runtime.h"
#include "platform/speech/speech_engine.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

struct ModelEnvironment {
    /// Fetches the file at `url` into `destination` (streamDownload's contract), showing the
    /// desktop notifications of `notificationGroup` (empty: those of every download).
    using Download = std::function<QCoro::Task<void>(QString destination, DownloadProgress onProgress, QString url,
                                                     DownloadCancelToken cancel, QString notificationGroup)>;
    /// Checks a downloaded file against the signed manifest under `fileName`, deleting it when it
    /// fails (verifyDownloadedArtifact's contract).
    using Verify = std::function<QCoro::Task<void>(QString path, QString fileName)>;
    /// Tells the host whether the next recogniser uses the GPU and which device (-1: none chosen).
    using ConfigureAsrGpu = std::function<QCoro::Task<void>(bool useGpu, int device)>;
    /// Creates a speech engine.
    using CreateSpeechEngine = std::function<std::shared_ptr<SpeechEngine>()>;
    /// The device's total physical memory in bytes, or none when the host does not tell.
    using PhysicalMemory = std::function<QCoro::Task<std::optional<qint64>>()>;

    /// The on-device language-model runtime; null when this system has none.
    std::shared_ptr<LlmRuntime> runtime;
    /// Fetches model files from the model store.
    Download download;
    /// Checks downloaded model files against the signed manifest.
    Verify verify;
    /// Unset: there is no host to tell, and recognition runs as the environment already says.
    ConfigureAsrGpu configureAsrGpu;
    /// Unset: the recogniser's own engine.
    CreateSpeechEngine createSpeechEngine;
    /// Unset: the memory is unknown.
    PhysicalMemory physicalMemoryBytes;
    /// The folders the language-model folder is chosen from.
    LlmFolderRoots llmRoots;

    /// Downloads with streamDownload from the build's model store, verifies with the
    /// application's verifier, looks in this user's folders, asks the host's speech-GPU and
    /// device-statistics channels, runs language models with LlamaRuntime and speech with
    /// WhisperEngine.
    static ModelEnvironment system();
};

} // namespace orvane
