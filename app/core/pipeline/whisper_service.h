#pragma once

// The speech recogniser of one speech-model size. It makes sure the model file is on disk
// (downloaded and verified when missing), tells the host which GPU to use before it creates its
// recogniser, and runs one transcription per WAV file on a background worker with fixed
// parameters, cleaning the recogniser's bracketed annotations out of the text. The owner (the
// model service) awaits waitIdle before dispose, and keeps the service alive while any of its
// calls runs.

#include "platform/speech/speech_engine.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class Completion;

class WhisperService
{
public:
    /// Receives the download fraction, 0 to 1.
    using Progress = std::function<void(double fraction)>;

    /// What the service needs from its neighbours; the model service wires them.
    struct Hooks {
        /// Downloads the model file to `path` from the model store (reporting progress), then
        /// verifies it against the signed manifest under `fileName`; throws on failure (a file
        /// that fails verification is deleted). Must be set.
        std::function<QCoro::Task<void>(QString path, QString fileName, Progress onProgress)> downloadAndVerifyModel;
        /// Tells the host whether the next recogniser uses the GPU and which Vulkan device (-1:
        /// none chosen). Failures are the hook's own to ignore. Unset: there is no host to tell.
        std::function<QCoro::Task<void>(bool useGpu, int device)> configureAsrGpu;
        /// Creates the recogniser handle. Unset: WhisperEngine.
        std::function<std::shared_ptr<SpeechEngine>()> createEngine;
    };

    /// The recogniser of the speech model named `model` ("base", "small", "large-v3-turbo").
    WhisperService(QString model, bool useGpu, std::optional<int> gpuDevice, Hooks hooks);
    ~WhisperService();
    WhisperService(const WhisperService &) = delete;
    WhisperService &operator=(const WhisperService &) = delete;

    /// The speech model name.
    QString model() const { return m_model; }
    /// Whether recognition runs on the GPU.
    bool useGpu() const { return m_useGpu; }
    /// The chosen Vulkan device, if any.
    std::optional<int> gpuDevice() const { return m_gpuDevice; }

    /// "ggml-" + the model name + ".bin": the model's file name and its key in the manifest.
    static QString modelFileName(const QString &model);
    /// The file of the speech model named `model` in the application data folder.
    static QString modelFilePathFor(const QString &model);
    /// The model file in the application data folder.
    QString modelFilePath() const;

    /// Makes the model file present (downloading and verifying it when it is missing or empty)
    /// and the recogniser ready, configuring the GPU first.
    QCoro::Task<void> ensureLoaded(Progress onProgress = {});
    /// Recognises the WAV file at `path`; the text without bracketed annotations. Throws
    /// SpeechRecognitionException when the recogniser fails.
    QCoro::Task<QString> transcribeWav(QString path);
    /// Completes when no transcription runs.
    QCoro::Task<void> waitIdle();
    /// Releases the recogniser; the model file stays known.
    QCoro::Task<void> dispose();

    /// Transcriptions running.
    int inFlight() const { return m_inFlight; }
    /// Whether the recogniser handle exists.
    bool hasRecognizer() const { return m_whisper != nullptr; }

private:
    QCoro::Task<QString> _ensureModelFile(Progress onProgress);
    QCoro::Task<QString> _transcribe(QString path);

    QString m_model;
    bool m_useGpu;
    std::optional<int> m_gpuDevice;
    Hooks m_hooks;
    std::shared_ptr<SpeechEngine> m_whisper;
    std::optional<QString> m_modelPath;
    int m_inFlight = 0;
    std::shared_ptr<Completion> m_idle;
};

} // namespace orvane
