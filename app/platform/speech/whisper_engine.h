#pragma once

// The speech engine: whisper.cpp, from the engine library opened at run time (see EngineLibrary),
// on the CPU. It keeps one recogniser context per model file for as long as the engine lives (the
// speech service drops the engine when it disposes of its recogniser). A Silero VAD model lying
// beside the speech model ("ggml-silero-*.bin") is used when a request asks for voice-activity
// detection; without one, the whole file is decoded. Requests are served one at a time.
//
// Of a request's parameters, `processors` and `speedUp` have no counterpart in this whisper.cpp
// (one decoder runs over the whole file).

#include "platform/speech/speech_engine.h"

#include <map>
#include <memory>
#include <mutex>

namespace orvane {

class WhisperEngine final : public SpeechEngine
{
public:
    WhisperEngine();
    ~WhisperEngine() override;
    WhisperEngine(const WhisperEngine &) = delete;
    WhisperEngine &operator=(const WhisperEngine &) = delete;

    /// Recognises the request's 16 kHz WAV file with the model at `modelPath`. Answers {"message"}
    /// when the processor cannot run the engine, the model is missing or unreadable, or the audio
    /// is not 16 kHz 16-bit PCM.
    QVariantMap transcribe(const QString &modelPath, const SpeechRequest &request) override;

    /// The VAD model lying beside `modelPath`, or "" when there is none.
    static QString vadModelBeside(const QString &modelPath);

private:
    struct Api;
    struct Context;

    std::mutex m_mutex;
    const Api *m_api = nullptr;
    std::map<QString, std::unique_ptr<Context>> m_contexts;
};

} // namespace orvane
