/*
 * Gathers frames in one buffer and hands it out whole when a length rule is met. A frame is
 * appended before the length is tested, and a hard cut leaves its overlap in the buffer, where it
 * counts toward the next segment's length.
 */
#include "core/pipeline/segmenter.h"

#include <algorithm>
#include <utility>

namespace orvane {

Segmenter::Segmenter(int targetSeconds, int sampleRate)
    : m_sampleRate(sampleRate)
    , m_targetSeconds(targetSeconds)
{
}

double Segmenter::bufferedSeconds() const
{
    // Two bytes per sample: at 16000 Hz, 640000 bytes are 20 s.
    return double(m_buffer.size()) / double(m_sampleRate * 2);
}

std::optional<QByteArray> Segmenter::addFrame(QByteArrayView frame, bool isSpeech)
{
    m_buffer.append(frame);
    const double seconds = bufferedSeconds();
    if (seconds >= maxSeconds())
        return cut(true);
    if (seconds >= m_targetSeconds && !isSpeech)
        return cut(false);
    return std::nullopt;
}

std::optional<QByteArray> Segmenter::flush()
{
    if (bufferedSeconds() >= minFlushSeconds)
        return std::exchange(m_buffer, {});
    m_buffer.clear();
    return std::nullopt;
}

QByteArray Segmenter::cut(bool hard)
{
    QByteArray segment = std::exchange(m_buffer, {});
    if (!hard)
        return segment;
    const qsizetype overlapBytes = qsizetype(overlapSeconds) * m_sampleRate * 2;
    // At 16 kHz the overlap is 64000 bytes; the clamp covers a shorter segment.
    const qsizetype start = std::max<qsizetype>(0, segment.size() - overlapBytes);
    if (start < segment.size())
        m_buffer = segment.sliced(start);
    return segment;
}

} // namespace orvane
