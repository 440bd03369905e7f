#pragma once

// A clock for tests: it stands still until the test moves it. With FakeTimers attached, advance
// fires the fake timers that fall due on the way, each at its own due time.

#include "platform/time/clock.h"

#include <atomic>
#include <chrono>

namespace orvane {

class FakeTimers;

class FakeClock final : public Clock
{
public:
    /// 2025-03-14T09:26:53.589793Z: a start with a non-zero sub-millisecond part, as real clock
    /// values minted on a device have.
    static constexpr qint64 kDefaultStartMicros = 1741944413589793;

    /// A clock at `startMicros` (UTC) in a zone `localOffsetSeconds` ahead of UTC.
    explicit FakeClock(qint64 startMicros = kDefaultStartMicros, int localOffsetSeconds = 0);
    ~FakeClock() override;
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    qint64 nowMicros() const override { return m_now.load(std::memory_order_relaxed); }
    /// Moved by advance only: setNowMicros changes the wall time, not the time that passed.
    qint64 monotonicMicros() const override { return m_monotonic.load(std::memory_order_relaxed); }
    int localOffsetSeconds(qint64) const override { return m_localOffset.load(std::memory_order_relaxed); }

    /// Sets the wall time, forwards or back, like a user changing the system clock: no timer
    /// fires and the timers' schedule does not move.
    void setNowMicros(qint64 micros) { m_now.store(micros, std::memory_order_relaxed); }
    /// Sets the local zone's offset from UTC.
    void setLocalOffsetSeconds(int seconds) { m_localOffset.store(seconds, std::memory_order_relaxed); }
    /// Moves time forward by `by` (a negative value throws std::invalid_argument), firing the due
    /// timers of the attached FakeTimers in due order.
    void advance(std::chrono::microseconds by);
    /// advance by a number of microseconds.
    void advanceMicros(qint64 by) { advance(std::chrono::microseconds(by)); }

private:
    friend class FakeTimers;
    // Time passes: both the wall time and the monotonic time move on.
    void step(qint64 micros)
    {
        m_now.fetch_add(micros, std::memory_order_relaxed);
        m_monotonic.fetch_add(micros, std::memory_order_relaxed);
    }

    std::atomic<qint64> m_now;
    std::atomic<qint64> m_monotonic{0};
    std::atomic<int> m_localOffset;
    FakeTimers *m_timers = nullptr;
};

} // namespace orvane
