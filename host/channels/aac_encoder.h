#pragma once

// Encodes a raw PCM recording into AAC with FFmpeg: the `aac` encoder at 96 kbit/s and 48 kHz
// (libswresample converts the rate), in the container that the output file's extension names.

#include <QString>

#include <functional>

namespace orvane {

/// Called with the share of input bytes read so far, in whole percent (0.01 … 1.0), each time
/// that share rises.
using EncodeProgress = std::function<void(double fraction)>;

/// Encodes the raw signed 16-bit little-endian PCM of `pcmPath` (`channels` interleaved, at
/// `sampleRate`) into `outPath`, streaming one second of input at a time. Returns true when the
/// file was written and finalised. On false `error` (when given) says why; an output file that was
/// already created stays behind, partly written. An input without a single whole frame fails too:
/// there is no audio to keep.
bool EncodePcmFileToAac(const QString &pcmPath, const QString &outPath, int sampleRate, int channels,
                        const EncodeProgress &progress, QString *error = nullptr);

} // namespace orvane
