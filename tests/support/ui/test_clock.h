#pragma once

// Time for screen tests: a fake clock and fake timers installed for the test's lifetime (as
// ScopedFakeTime does), plus the event-loop turn that lets QML bindings and queued work follow
// each step.
//
//   TestClock clock;
//   showOrvaneToast(u"Saved"_s);
//   clock.advance(3999ms);   // still shown
//   clock.advance(1ms);      // gone

#include "platform/time/fake_time.h"

#include <chrono>

namespace orvane::test {

class TestClock
{
public:
    /// Installs the fake clock and timers, starting at `startMicros` (UTC).
    explicit TestClock(qint64 startMicros = FakeClock::kDefaultStartMicros, int localOffsetSeconds = 0);
    TestClock(const TestClock &) = delete;
    TestClock &operator=(const TestClock &) = delete;

    /// Moves time on by `by`, firing the timers that fall due on the way, then lets posted
    /// events and bindings run.
    void advance(std::chrono::milliseconds by);
    /// Lets posted events and bindings run without moving time.
    void settle();

    /// Microseconds since the Unix epoch.
    qint64 nowMicros() const { return m_time.clock().nowMicros(); }
    FakeClock &clock() { return m_time.clock(); }
    FakeTimers &timers() { return m_time.timers(); }

private:
    mutable ScopedFakeTime m_time;
};

} // namespace orvane::test
