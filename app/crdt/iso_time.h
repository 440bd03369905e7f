#pragma once

// ISO-8601 text for microsecond UTC instants, in the exact form the clock's text uses, and a
// parser for the ISO-8601 date-times a peer may send. QDateTime only carries milliseconds.

#include <QString>

#include <optional>

namespace orvane {

/// "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z": three fraction digits when the sub-millisecond part is zero,
/// six otherwise; years outside -9999..9999 as six digits with a sign.
QString formatIsoUtcMicros(qint64 micros);

/// Microseconds since the epoch of an ISO-8601 date-time ("2025-03-14T09:26:53.589Z",
/// "+012025-03-14 09:26:53,5+01:00", "20250314T092653"). A text without a zone is local time.
/// Fractions beyond microseconds are cut. None for a malformed text or an impossible date.
std::optional<qint64> parseIsoMicros(const QString &text);

} // namespace orvane
