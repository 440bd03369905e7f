#pragma once

// A FakeClock with FakeTimers attached, installed as Clock::current() and Timers::current() for
// the lifetime of this object (one at a time). Tests hold one and call advance.
//
//   ScopedFakeTime time;
//   controller.start();
//   time.advance(1s);   // the 1 s tick has run once

#include "platform/time/fake_clock.h"
#include "platform/time/fake_timers.h"

namespace orvane {

class ScopedFakeTime
{
public:
    /// Installs a fake clock at `startMicros` and fake timers driven by it.
    explicit ScopedFakeTime(qint64 startMicros = FakeClock::kDefaultStartMicros, int localOffsetSeconds = 0)
        : m_clock(startMicros, localOffsetSeconds)
        , m_timers(m_clock)
    {
        Clock::setCurrent(&m_clock);
        Timers::setCurrent(&m_timers);
    }
    /// Restores the system clock and the real timers.
    ~ScopedFakeTime()
    {
        Timers::setCurrent(nullptr);
        Clock::setCurrent(nullptr);
    }
    ScopedFakeTime(const ScopedFakeTime &) = delete;
    ScopedFakeTime &operator=(const ScopedFakeTime &) = delete;

    /// The installed clock.
    FakeClock &clock() { return m_clock; }
    /// The installed timers.
    FakeTimers &timers() { return m_timers; }
    /// Moves time forward, firing due timers.
    void advance(std::chrono::microseconds by) { m_clock.advance(by); }

private:
    FakeClock m_clock;
    FakeTimers m_timers;
};

} // namespace orvane
