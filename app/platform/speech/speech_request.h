#pragma once

// One recognition request in the shape of the whisper.cpp binding: the WAV file and the decoding
// parameters the binding takes. An engine honours what it can and says so in its own header.

#include <QString>

namespace orvane {

/// How the binding uses voice-activity detection.
enum class VadMode {
    off, ///< decode the whole file
    on, ///< require the VAD model
    automatic, ///< use the VAD model when it can be prepared, else decode without it
};

/// The parameters of one request. The defaults are whisper.cpp's own; callers set what they need.
struct SpeechRequest {
    /// Path of a 16 kHz, 16-bit PCM WAV file.
    QString audio;
    /// Decoding threads.
    int threads = 4;
    /// Processors (parallel decoders over parts of the audio).
    int processors = 1;
    /// Spoken language code, or "auto" to detect it.
    QString language = QStringLiteral("en");
    /// Translate the speech into English.
    bool translate = false;
    /// Put timestamps into the text.
    bool timestamps = true;
    /// Keep special tokens in the text.
    bool specialTokens = false;
    /// Split segments at word boundaries rather than tokens.
    bool splitOnWord = false;
    /// Retry a failed decode at higher temperatures.
    bool temperatureFallback = true;
    /// Detect speaker turns.
    bool speakerTurns = false;
    /// Trade accuracy for speed.
    bool speedUp = false;
    /// Print progress and results while decoding.
    bool verbose = false;
    /// Voice-activity detection.
    VadMode vad = VadMode::off;
};

} // namespace orvane
