/*
 * Turns a PCM byte stream of arbitrary chunk sizes into equal frames, carrying the incomplete tail
 * from one call to the next, and measures how loud a frame is.
 */
#include "core/pipeline/pcm_framer.h"

#include <QtEndian>

#include <cmath>

namespace orvane {

QList<QByteArray> PcmFramer::addChunk(QByteArrayView chunk)
{
    m_buffer.append(chunk);
    QList<QByteArray> frames;
    if (m_buffer.size() < frameBytes)
        return frames;
    const qsizetype whole = m_buffer.size() / frameBytes;
    frames.reserve(whole);
    for (qsizetype i = 0; i < whole; ++i)
        frames.append(m_buffer.sliced(i * frameBytes, frameBytes));
    // Only the tail stays: 2500 buffered bytes give two frames and leave 452.
    m_buffer.remove(0, whole * frameBytes);
    return frames;
}

double frameRms(QByteArrayView frame)
{
    // Whole samples only; an odd last byte is not read.
    const qsizetype n = frame.size() / 2;
    if (n == 0)
        return 0.0;
    const auto *bytes = reinterpret_cast<const uchar *>(frame.data());
    double sum = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const double sample = qFromLittleEndian<qint16>(bytes + 2 * i);
        sum += sample * sample;
    }
    return std::sqrt(sum / double(n));
}

} // namespace orvane
