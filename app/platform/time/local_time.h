#pragma once

#include <QDateTime>

namespace orvane {

/// The instant `micros` (UTC) as a date and time in the local zone of Clock::current(), to the
/// millisecond. A FakeClock's zone applies in tests.
QDateTime localDateTime(qint64 micros);

} // namespace orvane
