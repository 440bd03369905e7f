/*
 * Converts between microsecond counts from the Unix epoch and ISO-8601 text, using integer
 * arithmetic throughout. Formatting splits an instant into a day number and the time within that
 * day, then turns the day number into a calendar date. Parsing runs the other way: a regular
 * expression picks out the fields, their ranges are checked, the date becomes a day number, and
 * the zone decides how the wall time is shifted to UTC. Only a text without a zone consults the
 * current clock.
 */
#include "crdt/iso_time.h"

#include "platform/time/clock.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;

// C++ division truncates towards zero, which would put instants before 1970 on the wrong day. With
// b = 400, a = -1 gives -1 here instead of 0, so a - q * b stays in 0..399.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Proleptic Gregorian calendar conversions (H. Hinnant's algorithms); they hold for negative
// years too, which QDate does not (it has no year 0).
qint64 daysFromCivil(qint64 y, int m, int d)
{
    // January and February count as the end of the previous year, which puts the leap day last.
    y -= m <= 2;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    // March is month 0 here, so 1 March gives day 0 and 1 January gives (153 * 10 + 2) / 5 = 306.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, qint64 &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // Takes out the leap days before dividing. On the last day of an era, 146096, a plain division
    // by 365 gives year 400; the corrected 145999 / 365 gives 399.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

bool isLeapYear(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(qint64 y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be in 1..12, as it indexes the table.
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

QString padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

} // namespace

QString formatIsoUtcMicros(qint64 micros)
{
    const qint64 days = floorDiv(micros, kMicrosPerDay);
    // Lies in 0..kMicrosPerDay - 1 for negative instants too: micros = -1 gives day -1 and
    // 86,399,999,999, written as 1969-12-31T23:59:59.999999Z.
    const qint64 inDay = micros - days * kMicrosPerDay;
    qint64 year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);

    QString text;
    text.reserve(32);
    if (year >= -9999 && year <= 9999)
        text += (year < 0 ? u"-"_s : QString()) + padded(qAbs(year), 4);
    else
        text += (year < 0 ? u"-"_s : u"+"_s) + padded(qAbs(year), 6);
    const qint64 seconds = inDay / kMicrosPerSecond;
    const qint64 subSecond = inDay % kMicrosPerSecond;
    text += u'-' + padded(month, 2) + u'-' + padded(day, 2) + u'T' + padded(seconds / 3600, 2)
        + u':' + padded(seconds / 60 % 60, 2) + u':' + padded(seconds % 60, 2) + u'.'
        + padded(subSecond / 1000, 3);
    if (subSecond % 1000 != 0)
        text += padded(subSecond % 1000, 3);
    text += u'Z';
    return text;
}

std::optional<qint64> parseIsoMicros(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // A group that took no part in the match reads as 0, so a date alone means midnight.
    const auto number = [&](int group) { return match.captured(group).toLongLong(); };

    const QString yearText = match.captured(1);
    // Five or six year digits only with a sign, as the writer produces them.
    if (yearText.size() > 4 && yearText.front().isDigit())
        return std::nullopt;
    const qint64 year = yearText.toLongLong();
    const int month = int(number(2));
    const int day = int(number(3));
    const int hour = int(number(4));
    const int minute = int(number(5));
    const int second = int(number(6));
    // The month is tested first because daysInMonth relies on it.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;

    qint64 fraction = 0;
    // Padding on the right keeps the place value: "5" becomes 500000 microseconds, while "1234567"
    // is cut to 123456.
    const QString fractionText = match.captured(7).left(6);
    if (!fractionText.isEmpty())
        fraction = fractionText.leftJustified(6, u'0').toLongLong();

    // The same range as the peers' date type: 100,000,000 days either side of the epoch.
    const qint64 days = daysFromCivil(year, month, day);
    // This bound also keeps the product below inside 64 bits: 100,000,000 days are 8.64e18
    // microseconds, against a limit of about 9.22e18.
    if (qAbs(days) > 100'000'000)
        return std::nullopt;
    const qint64 wall = days * kMicrosPerDay
        + (hour * 3600LL + minute * 60LL + second) * kMicrosPerSecond + fraction;

    if (!match.captured(8).isEmpty()) {
        if (match.captured(9).isEmpty())
            return wall; // Z
        const int offsetHours = int(number(10));
        const int offsetMinutes = int(number(11));
        if (offsetMinutes > 59)
            return std::nullopt;
        const qint64 offset = (offsetHours * 3600LL + offsetMinutes * 60LL) * kMicrosPerSecond;
        // A zone ahead of UTC is subtracted: 09:26+01:00 is 08:26 UTC.
        return match.captured(9) == u"-" ? wall + offset : wall - offset;
    }

    // Local wall time: find the zone offset that maps back onto it (twice, to settle across a
    // daylight-saving change).
    const Clock &clock = Clock::current();
    // The first lookup treats the wall time as if it were UTC. If the offset goes from +1 h to +2
    // h at 01:00 UTC, wall time 01:30 first gives 23:30 the day before; the lookup there finds +1
    // h and settles on 00:30.
    qint64 utc = wall - clock.localOffsetSeconds(wall) * kMicrosPerSecond;
    utc = wall - clock.localOffsetSeconds(utc) * kMicrosPerSecond;
    return utc;
}

} // namespace orvane
