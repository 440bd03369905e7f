#pragma once

// Text forms of instants and durations that leave the app or are compared as text: the clock
// values of the replicated store and the event log lines use isoUtcText; durationText writes the
// clock-drift amount. Instants are microseconds since the Unix epoch, UTC.

#include <QString>

#include <optional>

namespace orvane {

/// ISO 8601 in UTC: YYYY-MM-DDTHH:MM:SS.mmm then, only when the sub-millisecond part is not 0,
/// three more digits, then "Z" (2025-03-14T09:26:53.589Z, 2025-03-14T09:26:53.589793Z). Years
/// outside -9999..9999 have six digits and a sign (+012345-...).
QString isoUtcText(qint64 micros);

/// Reads an ISO 8601 date or date-time: [+-]YYYY[YY]-MM-DD (hyphens optional), then optionally
/// "T" or " ", HH[:MM[:SS[.fraction]]] (colons optional, fraction digits after the sixth ignored)
/// and a zone "Z" or ±HH[:MM]. Without a zone the time is local (Clock::current()). Out-of-range
/// fields (month 13, 31 April, hour 24 ...) and anything else give nullopt.
std::optional<qint64> parseIsoDateTime(const QString &text);

/// A duration as hours (no leading zero), two-digit minutes and seconds and six-digit
/// microseconds: 0:01:01.000000; negative durations start with "-".
QString durationText(qint64 micros);

} // namespace orvane
