#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvane::server {

/// A job cannot be done: the recording cannot be read as audio, or an engine failed on it. The
/// text is fit to show; the event stream's `error` event carries it.
class ProcessingError : public std::runtime_error
{
public:
    explicit ProcessingError(const std::string &message)
        : std::runtime_error(message)
    {
    }
};

/// The two kinds of job.
enum class ProJobKind { transcribe, structure };

/// One recording to transcribe.
struct TranscriptionJob {
    std::filesystem::path audio;
    std::string mode; ///< "speed" or "accuracy"
    bool diarize = false;
    int64_t declaredDurationMs = 0; ///< what the client says; 0 when it does not know
    int64_t bytes = 0;
};

/// The transcript so far, after one more piece of the recording.
struct TranscriptChunk {
    int index = 0; ///< from 0
    int total = 0;
    std::string text;
};

/// A finished transcription.
struct TranscriptionOutcome {
    std::string transcript;
    std::string model; ///< name of the recogniser, for the statistics
};

/// One transcript (or note) to turn into a structured note.
struct StructureJob {
    std::string text;
    std::string style; ///< "outline" or "prose"
    std::string proseStrength; ///< "low", "moderate" or "high"
    bool summaryOnly = false;
};

/// A finished structuring run.
struct StructureOutcome {
    std::string markdown; ///< empty for a summary-only run
    std::string summary;
    std::string altStyle; ///< the other style
    std::string altMarkdown;
    std::string model;
};

/// What does the cloud processing. Callbacks answer false when the client has gone; the engine
/// then stops and answers nothing. Failures of a job are ProcessingError.
class ProEngine
{
public:
    virtual ~ProEngine() = default;
    /// Throws HttpError 503 when the engine cannot take a job of `kind` now: "pro_unavailable" when
    /// it has no models (or the processor cannot run them), "model_missing" with the file's name in
    /// `model` when the model a job needs is not there. With a recognition `mode` ("" while it is not
    /// known yet) the speech model of that mode is checked too.
    virtual void checkReady(ProJobKind kind, const std::string &mode) const = 0;
    /// Length of the recording in seconds: what the allowance is charged, known before any work.
    virtual double measureSeconds(const TranscriptionJob &job) = 0;
    /// Transcribes, reporting each chunk as it is done.
    virtual std::optional<TranscriptionOutcome> transcribe(const TranscriptionJob &job,
                                                           const std::function<bool(const TranscriptChunk &)> &onChunk)
        = 0;
    /// Structures, reporting the Markdown in successive pieces.
    virtual std::optional<StructureOutcome> structure(const StructureJob &job,
                                                      const std::function<bool(const std::string &)> &onPiece)
        = 0;
};

} // namespace orvane::server
