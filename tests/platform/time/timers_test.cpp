/*
 * Tests one-shot timers, periodic timers and awaitable delays, first on a fake clock and then on
 * the real event loop. While a ScopedFakeTime lives, Timers::current() gives timers that fire only
 * when the test advances time, so order and due times can be checked exactly. The last two tests
 * install no fake and wait in real time. Throughout, a timer lives only as long as its
 * TimerHandle, so tests must keep the handles of timers they expect to fire.
 */
#include "platform/time/fake_time.h"
#include "platform/time/timers.h"

#include "support/sync_wait.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Fired timers as (name, milliseconds since the fake clock's start).
using Log = std::vector<std::pair<std::string, qint64>>;

// A QCoro task starts running when it is called, so the timer is already pending when the caller
// gets the task. The flag behind `done` must outlive the task.
QCoro::Task<> waitThenSet(std::chrono::milliseconds delay, bool *done)
{
    co_await Timers::current().delay(delay);
    *done = true;
}

} // namespace

TEST(TimeFakeTimers, FireInDueOrderAtTheirOwnDueTimes)
{
    ScopedFakeTime time;
    const qint64 start = time.clock().nowMicros();
    Log log;
    auto record = [&](const char *name) { log.emplace_back(name, (time.clock().nowMicros() - start) / 1000); };
    auto &timers = Timers::current();
    // Declared outside the callback because a handle local to it would cancel the new timer as
    // soon as the callback returned.
    TimerHandle started;
    auto a = timers.singleShot(300ms, nullptr, [&] { record("a"); });
    auto b = timers.singleShot(100ms, nullptr, [&] {
        record("b");
        started = timers.singleShot(50ms, nullptr, [&] { record("started-by-b"); });
    });
    auto c = timers.singleShot(100ms, nullptr, [&] { record("c"); });
    auto p = timers.periodic(250ms, nullptr, [&] { record("p"); });

    time.advance(99ms);
    EXPECT_TRUE(log.empty());
    // This single step crosses several due times. During each callback the clock stands at that
    // timer's due time, so the timer that b starts at 100 ms is due at 150 ms and still fires
    // within the same step. Timers due together, b and c, fire in the order they were started.
    time.advance(501ms);

    const Log expected{{"b", 100}, {"c", 100}, {"started-by-b", 150}, {"p", 250}, {"a", 300}, {"p", 500}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(time.clock().nowMicros() - start, 600'000);
    EXPECT_FALSE(a.isActive());
    EXPECT_TRUE(p.isActive());
    // Only the periodic timer is left; the one-shots are gone once they have fired.
    EXPECT_EQ(time.timers().pendingCount(), 1);
}

TEST(TimeFakeTimers, CancelledDroppedOrOrphanedTimersNeverFire)
{
    ScopedFakeTime time;
    auto &timers = Timers::current();
    int calls = 0;
    auto bump = [&] { ++calls; };

    auto cancelled = timers.singleShot(10ms, nullptr, bump);
    cancelled.cancel();
    auto replaced = timers.singleShot(10ms, nullptr, bump);
    replaced = timers.singleShot(1h, nullptr, bump); // reassigning cancels the first
    { auto dropped = timers.singleShot(10ms, nullptr, bump); }
    auto context = std::make_unique<QObject>();
    auto orphaned = timers.periodic(10ms, context.get(), bump);
    // Destroying the context object ends the timer although its handle is still held.
    context.reset();
    EXPECT_FALSE(orphaned.isActive());
    // Declared before the timer is made so that the callback can reach the handle by reference.
    TimerHandle selfCancelling;
    selfCancelling = timers.periodic(10ms, nullptr, [&] {
        ++calls;
        selfCancelling = {}; // the handle goes inside its own callback
    });

    time.advance(1s);
    // The one call is the first tick of selfCancelling; without the cancel inside the callback it
    // would tick about a hundred times in this second.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(time.timers().pendingCount(), 1); // only the one-hour timer
}

TEST(TimeFakeTimers, WallClockJumpsNeitherFireNorMoveTimers)
{
    ScopedFakeTime time;
    bool fired = false;
    auto t = Timers::current().singleShot(100ms, nullptr, [&] { fired = true; });
    // An hour forward is far past the due time, yet the timer stays 100 ms of advanced time away,
    // and setting the clock back to 0 does not delay it either.
    time.clock().setNowMicros(time.clock().nowMicros() + 3'600'000'000);
    EXPECT_FALSE(fired);
    time.clock().setNowMicros(0);
    time.advance(100ms);
    EXPECT_TRUE(fired);
    EXPECT_EQ(time.clock().nowMicros(), 100'000);
    EXPECT_THROW(time.advance(-1us), std::invalid_argument);
}

TEST(TimeFakeTimers, DelayCompletesWhenTimeReachesIt)
{
    ScopedFakeTime time;
    bool done = false;
    auto task = waitThenSet(500ms, &done);
    time.advance(499ms);
    EXPECT_FALSE(done);
    time.advance(1ms);
    EXPECT_TRUE(done);
    EXPECT_EQ(time.timers().pendingCount(), 0);
}

TEST(TimeFakeTimers, ZeroDelayFiresOnAnAdvanceOfZero)
{
    ScopedFakeTime time;
    bool fired = false;
    auto t = Timers::current().singleShot(0ms, nullptr, [&] { fired = true; });
    // Even a zero delay does not run the callback inside singleShot; it takes an advance, if only
    // of zero.
    EXPECT_FALSE(fired);
    time.advance(0us);
    EXPECT_TRUE(fired);
}

TEST(TimeSystemTimers, RealTimersFireOnTheEventLoopUntilCancelled)
{
    auto &timers = Timers::current();
    int shots = 0;
    int ticks = 0;
    int cancelledCalls = 0;
    auto single = timers.singleShot(5ms, nullptr, [&] { ++shots; });
    auto cancelled = timers.singleShot(5ms, nullptr, [&] { ++cancelledCalls; });
    cancelled.cancel();
    TimerHandle periodic;
    periodic = timers.periodic(5ms, nullptr, [&] {
        if (++ticks == 3)
            periodic = {}; // dropped inside its own callback
    });
    auto context = std::make_unique<QObject>();
    auto orphaned = timers.singleShot(5ms, context.get(), [&] { ++cancelledCalls; });
    context.reset();

    ASSERT_TRUE(test::waitUntil([&] { return shots == 1 && ticks == 3; }));
    EXPECT_FALSE(single.isActive());
    EXPECT_FALSE(orphaned.isActive());
    // The condition never holds, so this runs the event loop for the full 50 ms, ten periods of
    // the periodic timer.
    test::waitUntil([] { return false; }, 50ms); // give stray timers the chance to misfire
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(cancelledCalls, 0);
}

TEST(TimeSystemTimers, DelayAwaitsARealTimer)
{
    bool done = false;
    // The five seconds are only an upper limit, so that a lost timer fails the test instead of
    // hanging it.
    test::syncWait(waitThenSet(10ms, &done), 5s);
    EXPECT_TRUE(done);
}
