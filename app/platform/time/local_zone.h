#pragma once

// The local time zone of a clock, looked up once. Asking the system for its zone reads its
// configuration every time; work that turns many instants into local times (the time labels of a
// list of notes) asks once and converts every instant through the zone it got.
//
//   const LocalZone zone = LocalZone::current();
//   for (…) labels.append(zone.dateTime(micros).date());

#include <QDateTime>
#include <QTimeZone>

namespace orvane {

class Clock;

class LocalZone
{
public:
    /// The zone of Clock::current(), as it is now.
    static LocalZone current();

    /// A zone that asks `clock` (which must outlive it) for the offset of each instant.
    explicit LocalZone(const Clock &clock);
    /// The zone `zone`, looked up already.
    explicit LocalZone(QTimeZone zone);

    /// Offset from UTC in seconds at the instant `micros` (UTC).
    int offsetSeconds(qint64 micros) const;
    /// The instant `micros` (UTC) as a date and time in this zone, to the millisecond.
    QDateTime dateTime(qint64 micros) const;

private:
    const Clock *m_clock = nullptr;
    QTimeZone m_zone;
};

} // namespace orvane
