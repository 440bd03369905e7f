/*
 * Checks how text that grows by steps is given a start time per new character and how those times
 * become alphas. Each test creates a TestClock before its model, sets text, moves the clock by
 * hand and then reads the schedule from revealTimes() or the drawing split from runs(). The split
 * has three parts: settled text up to plainEnd, fading characters with one alpha each up to
 * startedEnd, and a tail that has not started. Both the unpaced spacing of 28 ms and the paced
 * spacing are covered, as is the ticker stopping when nothing fades.
 */
#include "features/capture/flowing_text_model.h"
#include "support/ui/test_clock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Cycles through a to z, so letters(49) is a full alphabet followed by a to w. The tests depend on
// the length alone.
QString letters(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

// The alpha of character `index` as the view would draw it now.
double alphaOf(const FlowingTextModel &model, int index)
{
    const FlowingTextModel::Runs runs = model.runs();
    if (index < runs.plainEnd)
        return 1.0;
    if (index >= runs.startedEnd)
        return 0.0;
    // The alphas start at the first character that is not plain, so the index is shifted by
    // plainEnd: with plainEnd 5, character 6 is alphas[1].
    return runs.alphas[std::size_t(index - runs.plainEnd)];
}

} // namespace

TEST(FlowingTextModel, UnpacedGrowthStartsEvery28MsAndFadesOver450)
{
    TestClock clock;
    FlowingTextModel model;
    model.setText(u"Hello"_s);
    EXPECT_FALSE(model.revealing()) << "the first text of an unpaced view shows at once";
    EXPECT_EQ(alphaOf(model, 4), 1.0);

    model.setText(u"Hello there"_s);
    EXPECT_TRUE(model.revealing());
    const std::vector<qint64> &times = model.revealTimes();
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(times[std::size_t(5 + k)], 28 * k) << "new character " << k;

    EXPECT_EQ(alphaOf(model, 5), 0.0);
    FlowingTextModel::Runs runs = model.runs();
    EXPECT_EQ(runs.plainEnd, 5) << "the settled start is one run";

    // Character 5 started at 0 ms, so 225 of its 450 ms gives exactly one half. Character 6
    // started 28 ms later and stands at 197 / 450.
    clock.advance(225ms);
    EXPECT_DOUBLE_EQ(alphaOf(model, 5), 0.5);
    EXPECT_NEAR(alphaOf(model, 6), (225.0 - 28) / 450, 1e-9);
    EXPECT_NEAR(alphaOf(model, 10), (225.0 - 140) / 450, 1e-9) << "the sixth started at 140 ms";

    // The clock is now at 675 ms. The last character started at 140 ms and was opaque at 590 ms,
    // so nothing is left to fade.
    clock.advance(450ms);
    EXPECT_EQ(alphaOf(model, 10), 1.0);
    EXPECT_FALSE(model.revealing()) << "the ticker stops once nothing fades";
}

TEST(FlowingTextModel, LargeJumpsAndReplacementsShowAtOnce)
{
    struct Case {
        const char *what;
        QString after;
    };
    const QString base = letters(20);
    // Something is still fading in when the change comes.
    const QString fading = base + u"xyz"_s;
    // Growth is counted from the 23 characters already set, not from the 20 settled ones: 49 more
    // is one past the largest step that still fades, which the end of this test pins at 48.
    const Case cases[] = {
        {"growth by 49", fading + letters(49)},
        {"replaced", u"A corrected transcript"_s},
        {"shortened", base.left(12)},
    };
    for (const Case &c : cases) {
        TestClock clock;
        FlowingTextModel model;
        model.setText(base);
        model.setText(fading);
        // Without a fade in progress here, the checks below could not tell that the change also
        // ends a running reveal.
        ASSERT_TRUE(model.revealing());
        model.setText(c.after);
        EXPECT_EQ(model.shown(), c.after) << c.what;
        EXPECT_FALSE(model.revealing()) << c.what;
        const FlowingTextModel::Runs runs = model.runs();
        EXPECT_EQ(runs.plainEnd, int(c.after.size())) << c.what << ": drawn fully, no fade";
    }

    TestClock clock;
    FlowingTextModel model;
    model.setText(base);
    model.setText(base + letters(48));
    EXPECT_TRUE(model.revealing()) << "48 new characters still fade in";
    // The 48th new character has index 47, so it starts at 28 * 47 = 1316 ms.
    EXPECT_EQ(model.revealTimes().back(), 28 * 47);
}

TEST(FlowingTextModel, PacedTextSpreadsOverPaceBetween1And28MsPerCharacter)
{
    struct Case {
        int chars;
        int paceMs;
        qint64 lastStartsAt;
    };
    // The last start is (chars - 1) times the spacing after clamping: 99 * 28 = 2772, 9999 * 1 =
    // 9999 and 399 * 10 = 3990.
    const Case cases[] = {
        {100, 5000, 2772}, // 50 ms a character would be slower than 28
        {10000, 2000, 9999}, // 0.2 ms would be faster than 1
        {400, 4000, 3990}, // 10 ms a character
    };
    for (const Case &c : cases) {
        TestClock clock;
        FlowingTextModel model;
        model.setPaced(true);
        model.setPaceMs(c.paceMs);
        model.setText(letters(c.chars));
        EXPECT_TRUE(model.revealing()) << "a paced view reveals its first text";
        EXPECT_EQ(model.revealTimes().front(), 0);
        EXPECT_EQ(model.revealTimes().back(), c.lastStartsAt) << c.chars << " chars over " << c.paceMs;
    }
}

TEST(FlowingTextModel, PacedAppendRespreadsWhatHasNotStarted)
{
    TestClock clock;
    FlowingTextModel model;
    model.setPaced(true);
    model.setPaceMs(1000);
    model.setText(letters(100)); // 10 ms a character
    clock.advance(500ms);        // 0..50 have started
    model.setText(letters(150));
    const std::vector<qint64> &times = model.revealTimes();
    EXPECT_EQ(times[50], 500) << "the started ones keep their times";
    // Under the old spacing character 51 was due at 510 ms. The append drops that time and spreads
    // the waiting characters from now on, so the last one starts at 500 + 990 = 1490 ms.
    EXPECT_EQ(times[51], 500) << "the first one not started starts now";
    // 99 characters (51..149) share 1000 ms: about 10.1 ms each.
    EXPECT_EQ(times[149], 500 + std::lround(98 * (1000.0 / 99)));
}

TEST(FlowingTextModel, RepaintsAtMostEvery33MsAndStopsWhenIdle)
{
    TestClock clock;
    FlowingTextModel model;
    model.setText(u"Start"_s);
    // The spies are attached after the first text, so they count just the signals of the growth.
    QSignalSpy frames(&model, &FlowingTextModel::frameChanged);
    QSignalSpy revealing(&model, &FlowingTextModel::revealingChanged);
    model.setText(u"Start, and then more"_s);
    ASSERT_EQ(frames.count(), 1) << "the new text repaints at once";

    std::vector<qint64> repaintTimes;
    // Connected after the immediate repaint, so the times recorded here come from the ticker
    // alone.
    QObject::connect(&model, &FlowingTextModel::frameChanged, [&] { repaintTimes.push_back(model.nowMs()); });
    clock.advance(2000ms);
    ASSERT_GE(repaintTimes.size(), 2u);
    for (std::size_t i = 1; i < repaintTimes.size(); ++i)
        EXPECT_GE(repaintTimes[i] - repaintTimes[i - 1], 33);
    // 15 characters: the last starts at 392 ms and is opaque at 842 ms.
    EXPECT_FALSE(model.revealing());
    // The last repaint may come a little after the fade ends, because frames fall on ticks; 48 ms
    // is the room allowed, which makes 890 ms the latest.
    EXPECT_LE(repaintTimes.back(), 842 + 48);
    EXPECT_EQ(revealing.count(), 2) << "started once, stopped once";
    EXPECT_EQ(clock.timers().pendingCount(), 0) << "no timer left running while idle";

    const qint64 stoppedAt = model.nowMs();
    clock.advance(1000ms);
    EXPECT_EQ(model.nowMs(), stoppedAt) << "the clock stops with the ticker";
}

TEST(FlowingTextModel, TailNotStartedIsLaidOutButInvisible)
{
    TestClock clock;
    FlowingTextModel model;
    model.setText(u"One"_s);
    model.setText(u"One two three"_s);
    clock.advance(100ms);
    const FlowingTextModel::Runs runs = model.runs();
    EXPECT_EQ(model.shown(), u"One two three"_s) << "the whole text is laid out from the start";
    EXPECT_EQ(runs.plainEnd, 3);
    // The fifth new character is due at 112 ms, so the started part ends at index 7 and the rest
    // is still in the invisible tail.
    EXPECT_EQ(runs.startedEnd, 3 + 4) << "characters 0..3 started by 100 ms (0, 28, 56, 84)";
    EXPECT_EQ(alphaOf(model, 12), 0.0);
}
