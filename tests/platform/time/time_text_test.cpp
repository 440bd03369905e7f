/*
 * Pins down the conversions between microseconds since the Unix epoch and text: ISO date-times in
 * both directions, durations, and local date-times. Formatting works in UTC, while text without a
 * zone and localDateTime depend on the current clock's offset. The tests that need an offset
 * therefore install a ScopedFakeTime first, which keeps the results independent of the machine's
 * own zone.
 */
#include "platform/time/fake_time.h"
#include "platform/time/local_time.h"
#include "platform/time/time_text.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kSecond = 1'000'000;
}

TEST(TimeText, IsoTextHasThreeOrSixFractionDigitsAndRoundTrips)
{
    struct Case {
        qint64 micros;
        QString text;
    };
    // The fraction has three digits when the microseconds are a multiple of 1000 (589000 gives
    // .589) and six otherwise (589793, or 1 as .000001). Times before the epoch count back from
    // it, so -1 is the last microsecond of 1969. Years outside 0 to 9999 carry a sign, and above
    // 9999 they have six digits.
    const Case cases[] = {
        {0, u"1970-01-01T00:00:00.000Z"_s},
        {1741944413589000, u"2025-03-14T09:26:53.589Z"_s},
        {1741944413589793, u"2025-03-14T09:26:53.589793Z"_s},
        {1741944413000001, u"2025-03-14T09:26:53.000001Z"_s},
        {-1, u"1969-12-31T23:59:59.999999Z"_s},
        {951782400 * kSecond, u"2000-02-29T00:00:00.000Z"_s},
        {253402300799 * kSecond, u"9999-12-31T23:59:59.000Z"_s},
        {253402300800 * kSecond, u"+010000-01-01T00:00:00.000Z"_s},
        {-62198755200 * kSecond, u"-0001-01-01T00:00:00.000Z"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isoUtcText(c.micros), c.text) << c.micros;
        EXPECT_EQ(parseIsoDateTime(c.text), c.micros) << c.text.toStdString();
    }
}

TEST(TimeText, ParsesIsoDateTimesAndRefusesImpossibleOnes)
{
    ScopedFakeTime time(0, 3600); // local zone one hour ahead of UTC
    struct Case {
        QString text;
        std::optional<qint64> micros;
    };
    const qint64 at = 1741944413 * kSecond; // 2025-03-14T09:26:53Z
    // Digits past the sixth are cut, not rounded: .5897939 gives 589793. An offset is subtracted
    // to reach UTC, so 05:56:53-0330 is 09:26:53Z. A date alone means local midnight: taking
    // 9:26:53 from `at` gives midnight UTC, and the further 3600 seconds give midnight in the zone
    // one hour ahead.
    const Case cases[] = {
        {u"2025-03-14T10:26:53.5897939+01:00"_s, at + 589793},
        {u"2025-03-14T05:56:53-0330"_s, at},
        {u"20250314T092653z"_s, at},
        {u"2025-03-14 09:26:53,5 Z"_s, at + 500000},
        {u"2025-03-14T10:26:53"_s, at}, // local
        {u"2025-03-14"_s, at - (9 * 3600 + 26 * 60 + 53 + 3600) * kSecond},
        {u"2024-02-29T00:00:00Z"_s, 1709164800 * kSecond},
        {u"2025-02-29T00:00:00Z"_s, std::nullopt},
        {u"2025-13-01T00:00:00Z"_s, std::nullopt},
        {u"2025-04-31"_s, std::nullopt},
        {u"2025-03-14T24:00:00Z"_s, std::nullopt},
        {u"2025-03-14T09:60:00Z"_s, std::nullopt},
        {u"2025-03-14T09:26:53.Z"_s, std::nullopt},
        {u"2025-03-14T09:26:53Z\n"_s, std::nullopt},
        {u"12025-03-14"_s, std::nullopt},
        {u"not a date"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseIsoDateTime(c.text), c.micros) << c.text.toStdString();
}

TEST(TimeText, DurationTextShowsHoursMinutesSecondsAndMicroseconds)
{
    EXPECT_EQ(durationText(61 * kSecond), u"0:01:01.000000"_s);
    EXPECT_EQ(durationText(60 * kSecond), u"0:01:00.000000"_s);
    // 3723 seconds are 1 * 3600 + 2 * 60 + 3. Hours are not padded and do not roll over into days,
    // as the 100-hour case shows.
    EXPECT_EQ(durationText(3723 * kSecond + 1), u"1:02:03.000001"_s);
    EXPECT_EQ(durationText(100 * 3600 * kSecond), u"100:00:00.000000"_s);
    // The sign stands once in front and the parts come from the magnitude, so -1000005
    // microseconds read as one second and five microseconds.
    EXPECT_EQ(durationText(-kSecond - 5), u"-0:00:01.000005"_s);
    EXPECT_EQ(durationText(0), u"0:00:00.000000"_s);
}

TEST(TimeLocal, LocalDateTimeUsesTheClocksZone)
{
    ScopedFakeTime time;
    time.clock().setLocalOffsetSeconds(2 * 3600);
    // In UTC this is still 23:30 on 14 March; the two-hour offset moves it to the next day, so a
    // result computed in UTC would fail the date check too.
    const qint64 lateEvening = 1741995000 * kSecond + 123456; // 2025-03-15T01:30:00.123456 at UTC+2
    const QDateTime local = localDateTime(lateEvening);
    EXPECT_EQ(local.date(), QDate(2025, 3, 15));
    // QTime holds milliseconds, so the last 456 microseconds are dropped.
    EXPECT_EQ(local.time(), QTime(1, 30, 0, 123));
    EXPECT_EQ(local.toMSecsSinceEpoch(), lateEvening / 1000);
}
