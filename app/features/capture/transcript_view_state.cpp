/*
 * Decides when the transcript views scroll to their end, and how fast. Each view reports its size,
 * and growth asks that view's FollowState for a scroll while it is following. For streamed
 * segments the time between two arrivals also sets the reveal pace, from which the scroll time is
 * taken.
 */
#include "features/capture/transcript_view_state.h"

#include <algorithm>

namespace orvane {

TranscriptViewState::TranscriptViewState(QObject *parent)
    : QObject(parent)
{
}

void TranscriptViewState::liveShown(int length)
{
    if (length > m_seenLiveLength && m_liveFollow.following())
        m_liveFollow.requestScrollToEnd(kLiveScrollMs);
    // Stored after a shrink too, so growth from the shorter text scrolls again; the other two
    // views keep their highest value until reset().
    m_seenLiveLength = length;
}

void TranscriptViewState::shapedShown(int length)
{
    if (length <= m_seenShapedLength)
        return;
    m_seenShapedLength = length;
    if (m_shapedFollow.following())
        m_shapedFollow.requestScrollToEnd(kShapedScrollMs);
}

void TranscriptViewState::chunksShown(int count, int newestLength)
{
    if (count <= m_seenChunkCount)
        return;
    m_seenChunkCount = count;
    m_chunkClock.start();
    const qint64 now = m_chunkClock.elapsedMs();
    // The newest segment takes as long to appear as the service took to send it.
    if (m_lastChunkAtMs != -1) {
        const int pace = int(std::clamp<qint64>(now - m_lastChunkAtMs, kMinChunkPaceMs, kMaxChunkPaceMs));
        if (pace != m_chunkPaceMs) {
            m_chunkPaceMs = pace;
            Q_EMIT chunkPaceMsChanged();
        }
    }
    m_lastChunkAtMs = now;
    ++m_chunkFlowKey;
    Q_EMIT chunkFlowKeyChanged();
    if (m_streamFollow.following()) {
        // At a pace of 5000 ms, 100 characters scroll in 2800 ms (the upper bound) and 6000
        // characters in 6000 ms (the lower).
        const int length = std::max(0, newestLength);
        // The scroll keeps pace with the reveal: 1..28 ms per character.
        const int duration = length > kMaxPacedChunkChars
            ? kLongChunkScrollMs
            : std::clamp(m_chunkPaceMs, length, FlowingTextModel::kCharStepMs * length);
        m_streamFollow.requestScrollToEnd(duration);
    }
}

// m_chunkFlowKey keeps counting, so a segment after the reset does not reuse an earlier key.
void TranscriptViewState::reset()
{
    m_liveFollow.reset();
    m_shapedFollow.reset();
    m_streamFollow.reset();
    m_seenLiveLength = 0;
    m_seenShapedLength = 0;
    m_seenChunkCount = 0;
    m_chunkClock.stop();
    m_chunkClock.reset();
    m_lastChunkAtMs = -1;
    if (m_chunkPaceMs != kFirstChunkPaceMs) {
        m_chunkPaceMs = kFirstChunkPaceMs;
        Q_EMIT chunkPaceMsChanged();
    }
}

} // namespace orvane
