#pragma once

// Capture audio is 16 kHz mono PCM, signed 16-bit samples, least significant byte first
// (32000 bytes per second). The recorder and the import reader deliver chunks of any size; the
// framer cuts them into the fixed frames that the level meter and the segmenter measure.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace orvane {

/// Cuts a PCM byte stream into frames of exactly 1024 bytes (512 samples, 32 ms).
class PcmFramer
{
public:
    /// Bytes in one frame.
    static constexpr int frameBytes = 1024;

    /// Appends `chunk` and returns the frames now complete, in stream order (possibly none).
    /// Fewer than 1024 bytes stay buffered for the next chunk.
    QList<QByteArray> addChunk(QByteArrayView chunk);

    /// Bytes waiting for the next chunk (always fewer than frameBytes).
    qsizetype pendingBytes() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

/// Root mean square of the frame's signed 16-bit little-endian samples; 0 for a frame shorter
/// than one sample. A frame of at least 500 counts as speech.
double frameRms(QByteArrayView frame);

/// The RMS from which a frame counts as speech, for segment cuts and the silent-microphone check.
inline constexpr double kSpeechRms = 500.0;

/// True when a frame of this RMS counts as speech.
constexpr bool frameIsSpeech(double rms)
{
    return rms >= kSpeechRms;
}

} // namespace orvane
