/*
 * Checks that a listener gets the events emitted while its subscription stands, and that
 * cancelling takes effect even in the middle of an emit.
 */
#include "platform/state/broadcast.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvane;

TEST(StateBroadcast, ListenersGetEventsUntilCancelled)
{
    Broadcast<int> stream;
    std::vector<int> seen;
    auto sub = stream.listen([&](int v) { seen.push_back(v); });
    stream.emit(1);
    sub.cancel();
    stream.emit(2);
    EXPECT_EQ(seen, std::vector<int>({1}));
    EXPECT_EQ(stream.listenerCount(), 0u);
}

TEST(StateBroadcast, ListenerRemovedDuringEmitIsNotCalled)
{
    Broadcast<int> stream;
    int secondCalls = 0;
    Subscription second;
    // Captures second by reference because it is assigned only afterwards.
    auto first = stream.listen([&](int) { second.cancel(); });
    second = stream.listen([&](int) { ++secondCalls; });
    stream.emit(1);
    EXPECT_EQ(secondCalls, 0);
}
