#pragma once

// Time for the whole app in microseconds since the Unix epoch (UTC). QDateTime only carries
// milliseconds, and the replicated store's clock needs microseconds. Code asks `Clock::current()`
// so that tests can swap in a FakeClock.

#include <QtGlobal>

namespace orvane {

class LocalZone;

class Clock
{
public:
    virtual ~Clock() = default;
    /// Microseconds since the Unix epoch, UTC.
    virtual qint64 nowMicros() const = 0;
    /// Milliseconds since the Unix epoch, UTC.
    qint64 nowMillis() const { return nowMicros() / 1000; }
    /// Offset of the local time zone from UTC in seconds at the given instant.
    virtual int localOffsetSeconds(qint64 micros) const;
    /// The local time zone, for converting many instants: one that asks localOffsetSeconds for
    /// each, unless the clock can look its zone up once.
    virtual LocalZone localZone() const;
    /// Microseconds on a clock that only moves forward, from an arbitrary start: for measuring
    /// intervals, which a change of the wall clock must not stretch or shrink.
    virtual qint64 monotonicMicros() const;

    /// The clock in use: the system clock unless a test installed another.
    static Clock &current();
    /// Installs `clock` (not owned) as the current clock; nullptr restores the system clock.
    static void setCurrent(Clock *clock);
};

/// The operating system's real-time clock.
class SystemClock final : public Clock
{
public:
    qint64 nowMicros() const override;
    /// The system's time zone, looked up once.
    LocalZone localZone() const override;
};

} // namespace orvane
