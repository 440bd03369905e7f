#include "platform/time/local_zone.h"

#include "platform/time/clock.h"

namespace orvane {

LocalZone LocalZone::current()
{
    return Clock::current().localZone();
}

LocalZone::LocalZone(const Clock &clock)
    : m_clock(&clock)
{
}

LocalZone::LocalZone(QTimeZone zone)
    : m_zone(std::move(zone))
{
}

int LocalZone::offsetSeconds(qint64 micros) const
{
    if (m_clock)
        return m_clock->localOffsetSeconds(micros);
    return m_zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(micros / 1000, QTimeZone::utc()));
}

QDateTime LocalZone::dateTime(qint64 micros) const
{
    const qint64 millis = micros >= 0 ? micros / 1000 : -((-(micros + 1)) / 1000) - 1;
    // A plain offset: a QTimeZone made from one formats a name for itself each time.
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::OffsetFromUTC, offsetSeconds(micros));
}

} // namespace orvane
