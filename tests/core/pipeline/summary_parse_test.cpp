/*
 * Checks two parsers of free text: parseSummary, which sorts lines into a title and key points,
 * and conciseTitle, which reduces text to one short line.
 */
#include "core/pipeline/summary_parse.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(SummaryParse, BulletsAreKeyPointsAndTheFirstOtherLineIsTheTitle)
{
    // The title is already taken by "Weekly sync", so "-no space", which lacks the blank after its
    // dash and is no bullet, ends up in neither field.
    const SummaryResult result = parseSummary(
        QStringLiteral("\n  Weekly sync  \n- Budget approved\n2) Hiring paused\n-no space\n\u2022 Launch moved\n* Stars too\n10. Ten"));
    EXPECT_EQ(result.title, QStringLiteral("Weekly sync"));
    EXPECT_EQ(result.lines, (QStringList{QStringLiteral("Budget approved"), QStringLiteral("Hiring paused"),
                                         QStringLiteral("Launch moved"), QStringLiteral("Stars too"), QStringLiteral("Ten")}));

    EXPECT_EQ(parseSummary(QStringLiteral("## Title: **Plan**\n- a")),
              (SummaryResult{QStringLiteral("Plan"), {QStringLiteral("a")}}));
    EXPECT_EQ(parseSummary(QString()), SummaryResult{});
}

TEST(SummaryConciseTitle, ShortensALineToATitle)
{
    // A sentence ends at the last of a run of stops that white space follows.
    const QString line89 = QStringLiteral("We planned the launch of it.! ") + QString(59, u'z');
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    // The limit is 64 characters. line89 has 89, so its first sentence is used, without the stops.
    // In the Greek list the words up to "lambda" take 63 characters and the ellipsis makes 64. The
    // run of 70 letters has no space to cut at, so that title exceeds the limit: 71 characters and
    // the ellipsis.
    const Case cases[] = {
        {"heading and label", QStringLiteral("## Title: Weekly planning meeting"), QStringLiteral("Weekly planning meeting")},
        {"bold", QStringLiteral("**Plan**"), QStringLiteral("Plan")},
        {"first non-empty line", QStringLiteral("\n   \n  Title - Budget \nsecond"), QStringLiteral("Budget")},
        {"long line with a short first sentence", line89, QStringLiteral("We planned the launch of it")},
        {"long line without a sentence end",
         QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron"),
         QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda\u2026")},
        {"a first sentence over 64 characters",
         QString(70, u'a') + QStringLiteral(". b"), QString(70, u'a') + QStringLiteral(".\u2026")},
        {"exactly 64", QString(64, u'q'), QString(64, u'q')},
        {"empty", QStringLiteral("  "), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(conciseTitle(c.text), c.expected) << c.name;
}
