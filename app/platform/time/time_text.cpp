/*
 * Converts between microsecond instants and ISO 8601 text, and writes durations. Both directions
 * split an instant into a day number and a time within the day, and turn day numbers into calendar
 * dates with plain integer arithmetic. The current clock is consulted only when a parsed text has
 * a time or date but no zone.
 */
#include "platform/time/time_text.h"

#include "platform/time/clock.h"

#include <QRegularExpression>

namespace orvane {

namespace {

using namespace Qt::StringLiterals;

constexpr qint64 kMicrosPerSecond = 1'000'000;
constexpr qint64 kMicrosPerDay = 86'400 * kMicrosPerSecond;
// The range JavaScript and Dart dates cover (±100,000,000 days); clock texts never come near it.
constexpr qint64 kMaxDays = 100'000'000;

// Division rounding down, where C++ rounds towards zero. An instant of -1 µs thus falls on day -1,
// leaving 86,399,999,999 µs into that day instead of a negative time.
constexpr qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
constexpr qint64 daysFromCivil(qint64 y, int m, int d)
{
    // Years are counted from March, so that a leap day comes last and shifts no later month.
    // January and February belong to the year before: 1970-01-01 becomes year 1969, era 4, year
    // 369 of the era, day 306 of the year, which gives 584388 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    qint64 year;
    int month;
    int day;
};

constexpr Civil civilFromDays(qint64 z)
{
    z += 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    // Takes out the leap days passed so far in the 400-year era, so that dividing by 365 gives the
    // year. For day -1, doe is 135079 and yoe is (135079 - 92 + 3 - 0) / 365 = 369.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(civilFromDays(-1).year == 1969 && civilFromDays(-1).month == 12 && civilFromDays(-1).day == 31);

bool isLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, as it indexes the table.
int daysInMonth(qint64 y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

QString padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

QString yearText(qint64 year)
{
    // The sign is written apart from the digits, since padding a negative number would put zeros
    // before its minus: -44 gives -0044.
    const qint64 magnitude = year < 0 ? -year : year;
    if (year >= -9999 && year <= 9999)
        return (year < 0 ? u"-"_s : QString()) + padded(magnitude, 4);
    return (year < 0 ? u"-"_s : u"+"_s) + padded(magnitude, 6);
}

} // namespace

QString isoUtcText(qint64 micros)
{
    const qint64 days = floorDiv(micros, kMicrosPerDay);
    const qint64 inDay = micros - days * kMicrosPerDay;
    const Civil date = civilFromDays(days);
    const qint64 seconds = inDay / kMicrosPerSecond;
    const qint64 fraction = inDay % kMicrosPerSecond;
    QString text = yearText(date.year) + u'-' + padded(date.month, 2) + u'-' + padded(date.day, 2) + u'T'
        + padded(seconds / 3600, 2) + u':' + padded(seconds / 60 % 60, 2) + u':' + padded(seconds % 60, 2) + u'.'
        + padded(fraction / 1000, 3);
    // A fraction of 589000 stays .589, while 589793 becomes .589793.
    if (fraction % 1000 != 0)
        text += padded(fraction % 1000, 3);
    text += u'Z';
    return text;
}

std::optional<qint64> parseIsoDateTime(const QString &text)
{
    // A zone can only follow a time. Group 8 is the whole zone and group 9 its sign, so Z fills 8
    // but leaves 9 empty.
    static const QRegularExpression re(
        u"^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        u"(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?\\z"_s);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString yearGroup = m.captured(1);
    // Six-digit years carry a sign, as isoUtcText writes them; four digits need none.
    const bool signedYear = yearGroup.startsWith(u'+') || yearGroup.startsWith(u'-');
    const qsizetype yearDigits = yearGroup.size() - (signedYear ? 1 : 0);
    if (yearDigits == 5 || (yearDigits == 6 && !signedYear))
        return std::nullopt;
    const qint64 year = yearGroup.toLongLong();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // The month is checked first because daysInMonth relies on it.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    // Scales the digits to microseconds: "5" becomes 500000, "1234567" becomes 123456 and no
    // fraction becomes 0.
    const qint64 fraction = m.captured(7).left(6).leftJustified(6, u'0').toLongLong();

    const qint64 days = daysFromCivil(year, month, day);
    // Checked before multiplying: 100,000,000 days are 8.64e18 µs, which fits in qint64, but a
    // six-digit year can reach more than three times that.
    if (days < -kMaxDays || days > kMaxDays)
        return std::nullopt;
    const qint64 wall = days * kMicrosPerDay + ((hour * 60 + minute) * 60 + second) * kMicrosPerSecond + fraction;

    if (m.captured(8).isEmpty()) { // local time: the offset that holds at that instant
        const Clock &clock = Clock::current();
        // The offset depends on the UTC instant, which is not known yet. The first lookup treats
        // the wall time as UTC, and the second uses the instant that gives. At one hour ahead,
        // 12:00 gives a guess of 11:00 UTC, whose offset then decides the result.
        const qint64 guess = wall - clock.localOffsetSeconds(wall) * kMicrosPerSecond;
        return wall - clock.localOffsetSeconds(guess) * kMicrosPerSecond;
    }
    if (m.captured(9).isEmpty())
        return wall; // Z
    const int offsetHours = m.captured(10).toInt();
    const int offsetMinutes = m.captured(11).toInt();
    if (offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    const qint64 offset = (offsetHours * 3600 + offsetMinutes * 60) * kMicrosPerSecond;
    // A zone ahead of UTC reads later, so its offset is taken off: 12:00+02:00 is 10:00 UTC.
    return m.captured(9) == u"+" ? wall - offset : wall + offset;
}

QString durationText(qint64 micros)
{
    // Unsigned so that the most negative value has a magnitude too.
    const quint64 magnitude = micros < 0 ? quint64(0) - quint64(micros) : quint64(micros);
    const quint64 seconds = magnitude / kMicrosPerSecond;
    // Hours are not folded into days: 90061.5 seconds give 25:01:01.500000.
    return (micros < 0 ? u"-"_s : QString()) + QString::number(seconds / 3600) + u':'
        + QString::number(seconds / 60 % 60).rightJustified(2, u'0') + u':'
        + QString::number(seconds % 60).rightJustified(2, u'0') + u'.'
        + QString::number(magnitude % kMicrosPerSecond).rightJustified(6, u'0');
}

} // namespace orvane
