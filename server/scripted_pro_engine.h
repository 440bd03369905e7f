#pragma once

#include "pro_engine.h"

namespace orvane::server {

/// A ProEngine without models: it reads the recording's length and answers fixed, deterministic
/// text, so that clients and tests can rely on what comes back.
class ScriptedProEngine : public ProEngine
{
public:
    /// Seconds of audio each transcript chunk stands for.
    static constexpr double kChunkSeconds = 30.0;

    void checkReady(ProJobKind, const std::string &) const override { }
    double measureSeconds(const TranscriptionJob &job) override;
    std::optional<TranscriptionOutcome>
    transcribe(const TranscriptionJob &job, const std::function<bool(const TranscriptChunk &)> &onChunk) override;
    std::optional<StructureOutcome> structure(const StructureJob &job,
                                              const std::function<bool(const std::string &)> &onPiece) override;

    /// The length of a RIFF/WAVE file in seconds, or nothing when the file is not one.
    static std::optional<double> wavSeconds(const std::filesystem::path &file);
};

} // namespace orvane::server
