/*
 * Converts one instant through a zone fetched anew each call.
 */
#include "platform/time/local_time.h"

#include "platform/time/local_zone.h"

namespace orvane {

QDateTime localDateTime(qint64 micros)
{
    return LocalZone::current().dateTime(micros);
}

} // namespace orvane
