#pragma once

// A wall clock that tests set by hand, installed as Clock::current() for the life of the object.

#include "platform/time/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace orvane::test {

class ManualClock final : public Clock
{
public:
    explicit ManualClock(qint64 micros = 0)
        : m_micros(micros)
    {
        Clock::setCurrent(this);
    }
    ~ManualClock() override { Clock::setCurrent(nullptr); }
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    qint64 nowMicros() const override { return m_micros; }
    int localOffsetSeconds(qint64) const override { return m_offsetSeconds; }

    void set(qint64 micros) { m_micros = micros; }
    void setLocalOffsetSeconds(int seconds) { m_offsetSeconds = seconds; }

private:
    qint64 m_micros;
    int m_offsetSeconds = 0;
};

/// Microseconds since the epoch of a UTC date and time.
inline qint64 utcMicros(int year, int month, int day, int hour, int minute, int second, int micros = 0)
{
    const QDateTime time(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
    return time.toMSecsSinceEpoch() * 1000 + micros;
}

} // namespace orvane::test
