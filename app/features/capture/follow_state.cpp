/*
 * Turns scroll notifications into a following flag, and emits the scroll requests that the view
 * itself carries out.
 */
#include "features/capture/follow_state.h"

namespace orvane {

FollowState::FollowState(int latestMs, QObject *parent)
    : QObject(parent)
    , m_latestMs(latestMs)
{
}

void FollowState::scrolled(double maxExtent, double offset)
{
    const double distance = maxExtent - offset;
    const double previous = m_lastPixels;
    m_lastPixels = offset;
    if (distance > kNearEndPx) {
        // A drop from 500 to 499 keeps following, since it must exceed 1 px. Text growing below
        // raises the distance but leaves the offset alone, so it does not end following.
        if (m_following && offset < previous - kMovedUpPx)
            setFollowing(false);
    } else if (!m_following) {
        setFollowing(true);
    }
}

void FollowState::jumpToLatest()
{
    setFollowing(true);
    requestScrollToEnd(m_latestMs);
}

void FollowState::requestScrollToEnd(int durationMs)
{
    Q_EMIT scrollToEnd(durationMs);
}

void FollowState::reset()
{
    m_lastPixels = 0;
    setFollowing(true);
}

void FollowState::setFollowing(bool following)
{
    if (m_following == following)
        return;
    m_following = following;
    Q_EMIT followingChanged();
}

} // namespace orvane
