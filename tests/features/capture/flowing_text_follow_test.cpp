/*
 * Checks when a scrolling text keeps to its end and how fast it gets there. FollowState is given
 * the greatest offset and the current one, and decides from the move and the distance left whether
 * it still follows. TranscriptViewState owns three of them, for live, shaped and streamed text,
 * and has the matching one scroll when text is added. Segments also get a reveal time from the gap
 * between arrivals. No view takes part: a spy on scrollToEnd collects the durations.
 */
#include "features/capture/follow_state.h"
#include "features/capture/transcript_view_state.h"
#include "support/ui/test_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// The durations of the scrolls to the end that `follow` asked for.
std::vector<int> scrolls(const QSignalSpy &spy)
{
    std::vector<int> durations;
    for (const QList<QVariant> &call : spy)
        durations.push_back(call.at(0).toInt());
    return durations;
}

} // namespace

TEST(FlowingTextFollow, ScrollingUpFarFromTheEndStopsFollowingAndComingBackResumes)
{
    FollowState follow(320);
    QSignalSpy changed(&follow, &FollowState::followingChanged);

    // The first report sets the offset that the next one is compared with.
    follow.scrolled(1000, 1000);
    follow.scrolled(1000, 999.5); // up by half a pixel: a jitter, not the reader
    EXPECT_TRUE(follow.following());
    follow.scrolled(1000, 960);   // up, but only 40 px from the end
    EXPECT_TRUE(follow.following());
    follow.scrolled(1000, 940);   // up by 20 px, now 60 px from the end
    EXPECT_FALSE(follow.following()) << "up by more than 1 px while more than 48 px from the end";
    EXPECT_EQ(changed.count(), 1);

    follow.scrolled(1000, 945);
    EXPECT_FALSE(follow.following()) << "scrolling down far from the end does not follow yet";
    // 1000 - 952 is exactly 48, so the limit itself counts as near the end.
    follow.scrolled(1000, 952);
    EXPECT_TRUE(follow.following()) << "within 48 px of the end it follows again";
    EXPECT_EQ(changed.count(), 2);
}

TEST(FlowingTextFollow, GrowthFarFromTheEndKeepsFollowingWhileNotScrolledUp)
{
    FollowState follow(320);
    follow.scrolled(400, 400);
    // The text grew by a page; the offset did not move, so the reader did nothing.
    follow.scrolled(1400, 400);
    // The end is 1000 px away but the offset moved by 0, and distance alone does not stop the
    // following.
    EXPECT_TRUE(follow.following());
    follow.scrolled(1400, 700); // the scroll to the end runs down
    EXPECT_TRUE(follow.following());
}

TEST(FlowingTextFollow, LatestPillFollowsAgainAndScrollsOverItsDuration)
{
    FollowState follow(300);
    follow.scrolled(1000, 1000);
    follow.scrolled(1000, 500);
    ASSERT_FALSE(follow.following());
    QSignalSpy scroll(&follow, &FollowState::scrollToEnd);
    follow.jumpToLatest();
    EXPECT_TRUE(follow.following());
    EXPECT_EQ(scrolls(scroll), std::vector<int>{300});
}

TEST(FlowingTextViewState, LiveGrowthScrollsOnlyWhileFollowing)
{
    TranscriptViewState state;
    QSignalSpy scroll(state.liveFollow(), &FollowState::scrollToEnd);
    // Of these three calls only the step from 0 to 120 is growth, so one scroll is expected.
    state.liveShown(0);
    state.liveShown(120);
    state.liveShown(120); // a rebuild without growth
    EXPECT_EQ(scrolls(scroll), std::vector<int>{420});

    state.liveFollow()->scrolled(2000, 2000);
    state.liveFollow()->scrolled(2000, 1500);
    // The length is recorded even while not following; otherwise growth the reader passed over
    // would count as new later.
    state.liveShown(200);
    EXPECT_EQ(scroll.count(), 1) << "not following: the reader stays where they are";
    EXPECT_EQ(state.seenLiveLength(), 200);

    state.liveShown(50); // a corrected, shorter transcript
    EXPECT_EQ(state.seenLiveLength(), 50) << "the live length follows the text down";
}

TEST(FlowingTextViewState, ShapedDraftRemembersTheGreatestLength)
{
    TranscriptViewState state;
    QSignalSpy scroll(state.shapedFollow(), &FollowState::scrollToEnd);
    state.shapedShown(300);
    state.shapedShown(100);
    state.shapedShown(250);
    // This 300 is a length and the one below a duration; they are equal by chance. 250 is more
    // than the 100 before it but under the greatest length, so it does not scroll.
    EXPECT_EQ(state.seenShapedLength(), 300);
    EXPECT_EQ(scrolls(scroll), std::vector<int>{300}) << "only growth past the greatest length scrolls";
}

TEST(FlowingTextStream, FirstSegmentTakes5sAndLaterOnesTheGapClampedTo2To12s)
{
    TestClock clock;
    TranscriptViewState state;
    QSignalSpy keys(&state, &TranscriptViewState::chunkFlowKeyChanged);

    state.chunksShown(1, 100);
    EXPECT_EQ(state.chunkPaceMs(), 5000);
    clock.advance(1000ms);
    state.chunksShown(2, 100);
    EXPECT_EQ(state.chunkPaceMs(), 2000) << "1 s after the previous one";
    clock.advance(30000ms);
    state.chunksShown(3, 100);
    EXPECT_EQ(state.chunkPaceMs(), 12000) << "30 s after the previous one";
    clock.advance(7000ms);
    state.chunksShown(4, 100);
    EXPECT_EQ(state.chunkPaceMs(), 7000);
    state.chunksShown(4, 180); // the same segments again
    // The counts 1, 2, 3 and 4 were each new. The fifth call repeats 4 with a longer text and
    // keeps the key.
    EXPECT_EQ(keys.count(), 4) << "every new segment, and only a new one, gets its own flowing text";
}

TEST(FlowingTextStream, ScrollKeepsPaceWithTheNewestSegment)
{
    struct Case {
        qint64 gapMs;
        int length;
        int scrollMs;
    };
    // The scroll lasts the length times pace / length, held between 1 and 28 ms a character. For
    // 100 characters 5000 / 100 = 50 is cut to 28, giving 2800 ms; for 12,000 it is 0.42, raised
    // to 1, giving 12,000 ms.
    const Case cases[] = {
        {0, 100, 2800},      // first: 5000 ms, but at most 28 ms a character
        {0, 1000, 5000},     // first: 5000 ms
        {0, 12001, 300},     // too long to pace: shown at once, quick scroll
        {0, 12000, 12000},   // 5000 ms is faster than 1 ms a character
        {3000, 500, 3000},
        {500, 500, 2000},
    };
    for (const Case &c : cases) {
        TestClock clock;
        TranscriptViewState state;
        QSignalSpy scroll(state.streamFollow(), &FollowState::scrollToEnd);
        // A gap needs an earlier segment, so a short one is shown first. Its scroll is recorded
        // too, which is why the last call is checked.
        if (c.gapMs > 0) {
            state.chunksShown(1, 10);
            clock.advance(std::chrono::milliseconds(c.gapMs));
        }
        state.chunksShown(c.gapMs > 0 ? 2 : 1, c.length);
        ASSERT_GE(scroll.count(), 1);
        EXPECT_EQ(scroll.last().at(0).toInt(), c.scrollMs) << c.length << " chars after " << c.gapMs << " ms";
    }
}

TEST(FlowingTextViewState, ResetRestoresAFreshScreen)
{
    TestClock clock;
    TranscriptViewState state;
    state.liveShown(400);
    state.shapedShown(300);
    state.chunksShown(1, 10);
    clock.advance(9000ms);
    state.chunksShown(2, 10);
    ASSERT_EQ(state.chunkPaceMs(), 9000);
    // All three are made to stop following, 800 px up, or the checks after the reset would hold
    // without it.
    for (FollowState *follow : {state.liveFollow(), state.shapedFollow(), state.streamFollow()}) {
        follow->scrolled(1000, 1000);
        follow->scrolled(1000, 200);
        ASSERT_FALSE(follow->following());
    }

    // The spy starts once the pace is 9000, so the one change it counts is the reset's.
    QSignalSpy pace(&state, &TranscriptViewState::chunkPaceMsChanged);
    state.reset();
    EXPECT_EQ(state.chunkPaceMs(), 5000);
    EXPECT_EQ(pace.count(), 1);
    EXPECT_EQ(state.seenLiveLength(), 0);
    EXPECT_EQ(state.seenShapedLength(), 0);
    EXPECT_EQ(state.seenChunkCount(), 0);
    // -1 means no segment yet, since 0 is a real time, that of the first segment.
    EXPECT_EQ(state.lastChunkAtMs(), -1);
    EXPECT_FALSE(state.chunkClockRunning());
    for (FollowState *follow : {state.liveFollow(), state.shapedFollow(), state.streamFollow()}) {
        EXPECT_TRUE(follow->following());
        EXPECT_EQ(follow->lastPixels(), 0);
    }

    // After "Try again" the first segment paces over 5 s again, and its clock restarts at 0.
    clock.advance(20000ms);
    // The 20 s don't count, because the segment clock starts with the first segment and not at the
    // reset.
    state.chunksShown(1, 10);
    EXPECT_EQ(state.chunkPaceMs(), 5000);
    EXPECT_EQ(state.lastChunkAtMs(), 0);
}
