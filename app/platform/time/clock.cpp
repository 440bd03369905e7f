/*
 * Picks the clock in use and reads real time through std::chrono. The base localZone() returns a
 * zone that asks this clock's localOffsetSeconds for each instant, while SystemClock hands over a
 * zone it has already looked up.
 */
#include "platform/time/clock.h"

#include "platform/time/local_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>

namespace orvane {

namespace {
Clock *g_override = nullptr;
}

int Clock::localOffsetSeconds(qint64 micros) const
{
    const auto utc = QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc());
    return QTimeZone::systemTimeZone().offsetFromUtc(utc);
}

LocalZone Clock::localZone() const
{
    return LocalZone(*this);
}

qint64 Clock::monotonicMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

Clock &Clock::current()
{
    static SystemClock system;
    return g_override ? *g_override : system;
}

void Clock::setCurrent(Clock *clock)
{
    // Only the pointer is kept, so `clock` must stay alive until another call replaces it.
    g_override = clock;
}

LocalZone SystemClock::localZone() const
{
    return LocalZone(QTimeZone::systemTimeZone());
}

qint64 SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace orvane
