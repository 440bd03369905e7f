#pragma once

// The platform's audio converter: any audio or video file FFmpeg can read becomes a WAV file of
// 16000 Hz, one channel, signed 16-bit samples (the capture format) with the canonical 44-byte
// header. Decoding and resampling run off the UI thread, streaming, so hours of audio need only
// a few blocks of memory.

#include "platform/media/capture_format.h"

#include <QCoroTask>
#include <QString>

namespace orvane {

/// Converts the best audio track of `inputPath` into a 16 kHz mono 16-bit WAV at `wavPath`
/// (written to `wavPath` + ".part" and renamed into place; an older file there is replaced).
/// Throws MediaException when the file has no audio track or cannot be read or written; nothing
/// is left at `wavPath` then.
QCoro::Task<void> convertToCaptureWav(QString inputPath, QString wavPath);

/// The same, on the calling thread.
void convertToCaptureWavBlocking(const QString &inputPath, const QString &wavPath);

} // namespace orvane
