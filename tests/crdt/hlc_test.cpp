/*
 * Pins down the Hlc value: its text form, its order, and the ways it moves on, increment for the
 * next local value and merge for a received one. Moving on depends on the wall clock, so those
 * tests install a ManualClock first and refuse times more than 60 seconds ahead of it. Results are
 * new values; the clock they came from stays as it was. Several tests compare the text as well as
 * the value, because minted clocks must sort alike in both forms.
 */
#include "crdt/crdt_exceptions.h"
#include "crdt/hlc.h"
#include "test_clock.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kSecond = 1'000'000;
// The hyphens matter: they are also the separator of the text form, so a round trip with this node
// shows that it is not split.
const QString kNode = u"4f0c2a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f"_s;
// 2025-03-14T09:26:53.589793Z
const qint64 kPi = utcMicros(2025, 3, 14, 9, 26, 53, 589'793);

} // namespace

TEST(HlcText, WritesTimeCounterAndNodeExactly)
{
    struct Case {
        qint64 micros;
        qint64 counter;
        QString expected;
    };
    // The fraction has three digits when the microseconds are a multiple of 1000 (589'000 gives
    // .589) and six otherwise (1 gives .000001). The counter is four upper-case hexadecimal
    // digits, so 42 is 002A. Years above 9999 take a sign and six digits.
    const Case cases[] = {
        {utcMicros(2025, 3, 14, 9, 26, 53, 589'000), 0, u"2025-03-14T09:26:53.589Z-0000-n"_s},
        {kPi, 42, u"2025-03-14T09:26:53.589793Z-002A-n"_s},
        {kPi, 65535, u"2025-03-14T09:26:53.589793Z-FFFF-n"_s},
        {utcMicros(2025, 3, 14, 9, 26, 53, 1), 1, u"2025-03-14T09:26:53.000001Z-0001-n"_s},
        {0, 0, u"1970-01-01T00:00:00.000Z-0000-n"_s},
        {-1, 0, u"1969-12-31T23:59:59.999999Z-0000-n"_s},
        {-62'167'219'200 * kSecond, 0, u"0000-01-01T00:00:00.000Z-0000-n"_s},
        {-62'198'755'200 * kSecond, 0, u"-0001-01-01T00:00:00.000Z-0000-n"_s},
        {253'402'300'800 * kSecond, 0, u"+010000-01-01T00:00:00.000Z-0000-n"_s},
    };
    for (const auto &c : cases) {
        const Hlc hlc(c.micros, c.counter, u"n"_s);
        EXPECT_EQ(hlc.toString(), c.expected);
        EXPECT_EQ(hlc.toJson(), c.expected);
        EXPECT_EQ(Hlc::parse(c.expected), hlc) << c.expected.toStdString();
    }
    EXPECT_EQ(Hlc::zero(kNode).toString(), u"1970-01-01T00:00:00.000Z-0000-"_s + kNode);
}

TEST(HlcParse, ReadsCounterHexAndHyphenatedNode)
{
    // Lower-case digits are read too, 00ff being 255, and whatever follows the counter belongs to
    // the node, further hyphens included.
    const Hlc hlc = Hlc::parse(u"2025-03-14T09:26:53.589Z-00ff-a-b-c"_s);
    EXPECT_EQ(hlc.counter(), 255);
    EXPECT_EQ(hlc.nodeId(), u"a-b-c"_s);
    EXPECT_EQ(hlc.micros(), utcMicros(2025, 3, 14, 9, 26, 53, 589'000));

    const Hlc value(kPi, 7, kNode);
    EXPECT_EQ(toHlc(value.toString()), value);
    EXPECT_EQ(toHlc(value.toString()).nodeId(), kNode);
}

TEST(HlcParse, ConvertsOtherZonesToUtc)
{
    ManualClock clock;
    clock.setLocalOffsetSeconds(2 * 3600);
    const qint64 utc = utcMicros(2025, 3, 14, 9, 26, 53, 589'000);
    EXPECT_EQ(Hlc::parse(u"2025-03-14T10:26:53.589+01:00-0000-n"_s).micros(), utc);
    // The hyphen of a negative offset must not be taken for the one before the counter. 08:26 at
    // one hour behind UTC is 09:26 UTC.
    EXPECT_EQ(Hlc::parse(u"2025-03-14T08:26:53.589-01:00-0000-n"_s).micros(), utc);
    // Without a zone the time is local: here two hours ahead of UTC.
    EXPECT_EQ(Hlc::parse(u"2025-03-14T11:26:53.589-0000-n"_s).micros(), utc);
    // Digits beyond the microsecond are cut.
    EXPECT_EQ(Hlc::parse(u"2025-03-14T09:26:53.5897939Z-0000-n"_s).micros(), kPi);
}

TEST(HlcParse, MalformedTextThrowsFormatError)
{
    // Parts out of range are refused, not carried over: 29 February 2025 must not turn into 1
    // March. The counter 10000 is 65536, one more than four digits hold.
    const QString texts[] = {
        u""_s,
        u"no separators at all"_s,
        u"2025-03-14T09:26:53.589Z"_s,                  // no counter
        u"2025-03-14T09:26:53.589Z-0000"_s,             // no node
        u"2025-03-14T09:26:53.589Z--n"_s,               // empty counter
        u"2025-03-14T09:26:53.589Z-00G1-n"_s,           // not hexadecimal
        u"2025-03-14T09:26:53.589Z-+001-n"_s,           // signed counter
        u"2025-03-14T09:26:53.589Z-10000-n"_s,          // above FFFF
        u"2025-13-14T09:26:53.589Z-0000-n"_s,           // month 13
        u"2025-02-29T09:26:53.589Z-0000-n"_s,           // not a leap year
        u"2025-03-14T09:26:61.589Z-0000-n"_s,           // second 61
        u"2025-03-14X09:26:53.589Z-0000-n"_s,           // bad separator
        u"99999-03-14T09:26:53.589Z-0000-n"_s,          // five year digits need a sign
        u"+999999-03-14T09:26:53.589Z-0000-n"_s,        // outside the date range
    };
    for (const auto &text : texts)
        EXPECT_THROW(Hlc::parse(text), HlcFormatException) << text.toStdString();
}

TEST(HlcCompare, OrdersByTimeThenCounterThenNode)
{
    const Hlc base(kPi, 5, u"b"_s);
    // Each value is lower in the field that decides but not in those ranked below it, so comparing
    // fields in the wrong order would fail here.
    const Hlc cases[] = {Hlc(kPi - 1, 9, u"z"_s), Hlc(kPi, 4, u"z"_s), Hlc(kPi, 5, u"a"_s)};
    for (const auto &smaller : cases) {
        EXPECT_LT(smaller.compareTo(base), 0) << smaller.toString().toStdString();
        EXPECT_GT(base.compareTo(smaller), 0);
        EXPECT_TRUE(base > smaller);
        EXPECT_FALSE(smaller > base);
        EXPECT_FALSE(smaller == base);
    }
    const Hlc same = Hlc::parse(base.toString());
    EXPECT_EQ(same.compareTo(base), 0);
    EXPECT_TRUE(same == base);
    EXPECT_FALSE(same > base);
    EXPECT_EQ(same.toString(), base.toString());
    // Equal clocks must hash alike, or the set below would keep both.
    EXPECT_EQ(qHash(same), qHash(base));
    EXPECT_EQ(std::hash<Hlc>()(same), std::hash<Hlc>()(base));
    QSet<Hlc> set{base, same};
    EXPECT_EQ(set.size(), 1);
}

TEST(HlcIncrement, TakesWallClockOrCountsWithinTheSameTime)
{
    ManualClock clock(kPi);
    const Hlc first = Hlc::zero(kNode).increment();
    EXPECT_EQ(first, Hlc(kPi, 0, kNode));

    // The wall clock has not moved since first, so only the counter can make the new value later.
    // Once the time advances, the counter starts again at 0.
    const Hlc second = first.increment();
    EXPECT_EQ(second, Hlc(kPi, 1, kNode));

    clock.set(kPi + 5);
    EXPECT_EQ(second.increment(), Hlc(kPi + 5, 0, kNode));

    // A wall clock that went back leaves the time and raises the counter.
    clock.set(kPi - kSecond);
    EXPECT_EQ(second.increment(), Hlc(kPi, 2, kNode));
}

TEST(HlcIncrement, DriftAheadOfWallClockUpToSixtySeconds)
{
    ManualClock clock(kPi);
    struct Case {
        qint64 ahead;
        bool passes;
    };
    // The limit is inclusive: exactly 60 seconds passes and one microsecond more throws. Within
    // it, a clock that is ahead keeps its time and counts from 3 to 4 instead of falling back to
    // the wall clock.
    for (const auto &c : {Case{30 * kSecond, true}, Case{60 * kSecond, true}, Case{60 * kSecond + 1, false}}) {
        const Hlc local(kPi + c.ahead, 3, kNode);
        if (c.passes) {
            EXPECT_EQ(local.increment(), Hlc(kPi + c.ahead, 4, kNode));
        } else {
            EXPECT_THROW(local.increment(), ClockDriftException);
        }
    }
    try {
        Hlc(kPi + 61 * kSecond, 3, kNode).increment();
        FAIL() << "no drift error";
    } catch (const ClockDriftException &error) {
        EXPECT_EQ(error.message(), u"Clock drift of 0:01:01.000000 ms exceeds maximum (0:01:00.000000)"_s);
        EXPECT_EQ(error.driftMicros(), 61 * kSecond);
    }
}

TEST(HlcIncrement, CounterCountsUpToFFFF)
{
    ManualClock clock(kPi);
    // FFFF itself is still a usable counter; the time steps only when the count would go past it.
    EXPECT_EQ(Hlc(kPi, 65534, kNode).increment().counter(), 65535);
    // The drift test comes first.
    EXPECT_THROW(Hlc(kPi + 61 * kSecond, 65535, kNode).increment(), ClockDriftException);
}

// A peer's record stamped ahead of the wall clock at counter FFFF once made every local write
// fail until the wall clock caught up.
TEST(ReviewFixHlcIncrement, CounterPastFFFFStepsTheTimeWithinTheDriftLimit)
{
    const qint64 wholeMs = utcMicros(2025, 3, 14, 9, 26, 53, 590'000);
    ManualClock clock(kPi);
    struct Case {
        const char *name;
        qint64 time;
        qint64 next; // -1: refused for drift
    };
    // A full counter moves the time on by one microsecond and restarts at 0. From wholeMs - 1 that
    // would land on a whole millisecond, so it goes one further. The drift limit applies to the
    // stepped time: 60 s less one microsecond may step to 60 s, but 60 s may not step at all.
    const Case cases[] = {
        {"50 s ahead", kPi + 50 * kSecond, kPi + 50 * kSecond + 1},
        {"at the wall clock", kPi, kPi + 1},
        {"the step skips a whole millisecond", wholeMs - 1, wholeMs + 1},
        {"the step stays within 60 s", kPi + 60 * kSecond - 1, kPi + 60 * kSecond},
        {"a step past 60 s is refused", kPi + 60 * kSecond, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Hlc full(c.time, Hlc::kMaxCounter, kNode);
        if (c.next < 0) {
            EXPECT_THROW(full.increment(), ClockDriftException);
            continue;
        }
        const Hlc next = full.increment();
        EXPECT_EQ(next, Hlc(c.next, 0, kNode));
        EXPECT_TRUE(next > full);
        EXPECT_LT(full.toString(), next.toString());
    }
}

// A time on a whole millisecond is written with three fraction digits ("…53.589Z"), which sorts
// after "…53.589793Z" although it is earlier, so a `modified >` comparison in SQL would miss it.
// Minted values therefore never sit on a whole millisecond.
TEST(HlcIncrement, NeverMintsAWholeMillisecond)
{
    const qint64 wholeMs = utcMicros(2025, 3, 14, 9, 26, 53, 589'000);
    ManualClock clock(wholeMs);
    const Hlc minted = Hlc::zero(kNode).increment();
    EXPECT_EQ(minted, Hlc(wholeMs + 1, 0, kNode));
    EXPECT_EQ(minted.toString(), u"2025-03-14T09:26:53.589001Z-0000-"_s + kNode);

    clock.set(kPi);
    const Hlc later = minted.increment();
    EXPECT_TRUE(later > minted);
    EXPECT_LT(minted.toString(), later.toString());

    // A merged remote value on a whole millisecond ahead of the wall clock: the next local value
    // moves one microsecond on rather than counting within the three-digit time.
    clock.set(wholeMs - kSecond);
    const Hlc remote(wholeMs, 9, u"other"_s);
    // The wall clock is a second behind, so it cannot supply the time. Counting from 9 to 10 would
    // keep the three-digit fraction, so the time moves on and the counter drops to 0.
    const Hlc next = remote.apply(kNode).increment();
    EXPECT_EQ(next, Hlc(wholeMs + 1, 0, kNode));
    EXPECT_TRUE(next > remote.apply(kNode));
}

TEST(HlcMerge, OlderOrEqualRemoteLeavesLocalUnchanged)
{
    ManualClock clock(kPi);
    const Hlc local(kPi, 5, kNode);
    // The last remote ranks above local in compareTo, since "other" sorts after the node's leading
    // 4, yet merge ignores it: only time and counter make a remote newer. The second carries the
    // local node and passes, because it is not newer.
    const Hlc remotes[] = {Hlc(kPi - 1, 99, kNode), Hlc(kPi, 5, kNode), Hlc(kPi, 4, kNode), Hlc(kPi, 5, u"other"_s)};
    for (const auto &remote : remotes)
        EXPECT_EQ(local.merge(remote), local) << remote.toString().toStdString();
}

TEST(HlcMerge, NewerRemoteTakesItsTimeAndCounterUnderLocalNode)
{
    ManualClock clock(kPi);
    const Hlc local(kPi - kSecond, 5, kNode);
    const Hlc merged = local.merge(Hlc(kPi + 10 * kSecond, 2, u"other"_s));
    EXPECT_EQ(merged, Hlc(kPi + 10 * kSecond, 2, kNode));
    // At equal times a higher counter is enough, 6 against 5. The remote's values are taken as
    // they are, without counting on or moving up to the wall clock.
    EXPECT_EQ(local.merge(Hlc(kPi - kSecond, 6, u"other"_s)), Hlc(kPi - kSecond, 6, kNode));
}

TEST(HlcMerge, NewerRemoteWithOwnNodeOrTooFarAheadFails)
{
    ManualClock clock(kPi);
    const Hlc local(kPi, 5, kNode);
    try {
        // Counter 6 makes this remote newer than local, which is what brings the duplicate test
        // into play; with 5 it would be ignored.
        local.merge(Hlc(kPi, 6, kNode));
        FAIL() << "no duplicate node error";
    } catch (const DuplicateNodeException &error) {
        EXPECT_EQ(error.message(), u"Duplicate node: "_s + kNode);
        EXPECT_EQ(error.nodeId(), kNode);
    }
    try {
        local.merge(Hlc(kPi + 61 * kSecond, 0, u"other"_s));
        FAIL() << "no drift error";
    } catch (const ClockDriftException &error) {
        EXPECT_EQ(error.message(), u"Clock drift of 0:01:01.000000 ms exceeds maximum (0:01:00.000000)"_s);
    }
    EXPECT_NO_THROW(local.merge(Hlc(kPi + 60 * kSecond, 0, u"other"_s)));
}

TEST(HlcDuration, WritesHoursUnpaddedAndSixFractionDigits)
{
    EXPECT_EQ(formatClockDuration(0), u"0:00:00.000000"_s);
    // Hours are the largest unit, so 100 hours are not turned into days; the 5 left over here are
    // microseconds, padded to 000005.
    EXPECT_EQ(formatClockDuration(61 * kSecond + 5), u"0:01:01.000005"_s);
    EXPECT_EQ(formatClockDuration(100 * 3600 * kSecond), u"100:00:00.000000"_s);
}
