#pragma once

// Cloud processing on the same engines as the app's on-device processing: whisper.cpp for speech
// and llama.cpp for structuring, from the engine libraries beside the service, over the models in
// --models-dir under the file names of the app's model catalogue.
//
// - Transcription runs on the request's own thread: the recording is converted to 16 kHz mono PCM
//   with FFmpeg, cut into segments at pauses as a live capture is, each segment recognised in
//   turn, and the transcript so far reported after each one.
// - Structuring runs the app's language-model runtime, whose replies arrive on the thread of the
//   Qt event loop (the service's main thread): the request's thread hands the job over there and
//   writes what comes back. The note is streamed as the model writes it (the client cleans it up
//   as it does the on-device model's); the summary is made as the app makes it.
//
// The prompts are the app's own, built by the same code.

#include "pro_engine.h"

#include <QCoroTask>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

namespace orvane {
class LlamaRuntime;
class LlmInferenceModel;
class SharedOperation;
class WhisperEngine;
} // namespace orvane

namespace orvane::server {

class StructureChannel;

class ModelProEngine : public ProEngine
{
public:
    /// An engine over the models in `modelsDir`; without one, every job is refused with 503.
    /// StartupError when the folder is given but is not a folder.
    explicit ModelProEngine(std::optional<std::filesystem::path> modelsDir);
    ~ModelProEngine() override;
    ModelProEngine(const ModelProEngine &) = delete;
    ModelProEngine &operator=(const ModelProEngine &) = delete;

    void checkReady(ProJobKind kind, const std::string &mode) const override;
    double measureSeconds(const TranscriptionJob &job) override;
    std::optional<TranscriptionOutcome>
    transcribe(const TranscriptionJob &job, const std::function<bool(const TranscriptChunk &)> &onChunk) override;
    std::optional<StructureOutcome> structure(const StructureJob &job,
                                              const std::function<bool(const std::string &)> &onPiece) override;

    /// The speech model of a recognition mode: "small" for "speed", "large-v3-turbo" for "accuracy".
    static QString speechModelName(const std::string &mode);
    /// Its file.
    static QString speechModelFile(const std::string &mode);
    /// The language model file.
    static QString languageModelFile();

private:
    QString modelPath(const QString &fileName) const;
    // On the event loop's thread:
    /// Runs the job and reports through `channel`; never throws.
    QCoro::Task<void> structureOnLoop(StructureJob job, std::shared_ptr<StructureChannel> channel);
    /// The language model, opened by the first job that needs it (one load shared by every job
    /// that asks meanwhile; after a failed load the next job tries again).
    QCoro::Task<std::shared_ptr<LlmInferenceModel>> languageModel();
    QCoro::Task<void> loadLanguageModel();

    std::optional<std::filesystem::path> m_modelsDir;
    std::unique_ptr<WhisperEngine> m_whisper;
    int m_threads;

    // Touched on the event loop's thread only.
    std::unique_ptr<LlamaRuntime> m_runtime;
    std::shared_ptr<LlmInferenceModel> m_model;
    std::shared_ptr<SharedOperation> m_modelLoad;
};

} // namespace orvane::server
