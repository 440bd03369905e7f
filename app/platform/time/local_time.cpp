#include "platform/time/local_time.h"

#include "platform/time/clock.h"

#include <QTimeZone>

namespace orvane {

QDateTime localDateTime(qint64 micros)
{
    const qint64 millis = micros >= 0 ? micros / 1000 : -((-(micros + 1)) / 1000) - 1;
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone(Clock::current().localOffsetSeconds(micros)));
}

} // namespace orvane
