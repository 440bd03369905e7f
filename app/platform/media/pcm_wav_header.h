#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace orvane {

/// The canonical 44-byte header of a PCM WAV file (RIFF, "fmt " of 16 bytes, "data") for
/// `dataBytes` bytes of integer PCM. Sizes that do not fit are stored as their low 32 bits.
QByteArray pcmWavHeader(qint64 dataBytes, int sampleRate, int channels, int bitsPerSample);

/// Length of that header.
inline constexpr int kPcmWavHeaderBytes = 44;

} // namespace orvane
