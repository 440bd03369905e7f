/*
 * Feeds consecutive, overlapping pieces to TranscriptStitcher and compares the joined text. The
 * cases show the rule: the last 3 to 14 words so far are compared with the first words of the new
 * piece, ignoring case and punctuation. Repeated words are dropped from the new piece, so the
 * earlier wording stays as it was.
 */
#include "core/pipeline/transcript_stitcher.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace orvane;

// The quotes make a stray space at either end visible when a comparison fails.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One stitcher takes the pieces in list order, because a seam is judged against the text joined so
// far.
QString stitch(const QStringList &pieces)
{
    TranscriptStitcher stitcher;
    for (const QString &piece : pieces)
        stitcher.add(piece);
    return stitcher.text();
}

QString numbers(int from, int to)
{
    QStringList words;
    for (int i = from; i <= to; ++i)
        words << QStringLiteral("w%1").arg(i);
    return words.join(QLatin1Char(' '));
}

} // namespace

TEST(StitchTranscript, RemovesTheRepeatedRunAtTheSeam)
{
    struct Case {
        const char *why;
        QStringList pieces;
        QString expected;
    };
    // numbers(1, 20) and numbers(7, 25) share w7 to w20, which is 14 words. Starting at w5 the
    // shared run is 16 words and no shorter window lines up, so both pieces are kept whole. In "x
    // y z x y z" a 3-word window would match as well, but dropping just 3 words would leave "x y
    // z" in the text three times. Words of bare punctuation count as equal, so "-- it goes"
    // matches "... it goes" and reaches the minimum of 3.
    const Case cases[] = {
        {"4-word overlap",
         {QStringLiteral("we went to the market today"), QStringLiteral("to the market today and bought bread")},
         QStringLiteral("we went to the market today and bought bread")},
        {"case and punctuation around words",
         {QStringLiteral("We met at the Station Today."), QStringLiteral("the station, today, then left")},
         QStringLiteral("We met at the Station Today. then left")},
        {"2-word overlap stays",
         {QStringLiteral("I said it was fine"), QStringLiteral("was fine by me")},
         QStringLiteral("I said it was fine was fine by me")},
        {"new text repeats the whole transcript",
         {QStringLiteral("one two three"), QStringLiteral("one two three four five")},
         QStringLiteral("one two three four five")},
        {"no overlap: appended with one space",
         {QStringLiteral("  first part "), QStringLiteral("second part")},
         QStringLiteral("first part second part")},
        {"entirely overlap leaves text unchanged",
         {QStringLiteral("a b c d e"), QStringLiteral("c d e")},
         QStringLiteral("a b c d e")},
        {"empty and white-space-only segments change nothing",
         {QString(), QStringLiteral(" \u00A0\uFEFF\n"), QStringLiteral("hello there"), QStringLiteral("\t ")},
         QStringLiteral("hello there")},
        {"kept part has its white space folded",
         {QStringLiteral("alpha beta gamma"), QStringLiteral("Alpha beta gamma\u00A0 delta\n\nepsilon")},
         QStringLiteral("alpha beta gamma delta epsilon")},
        {"14-word window found",
         {numbers(1, 20), numbers(7, 25)},
         numbers(1, 25)},
        {"overlap longer than 14 words is not found",
         {numbers(1, 20), numbers(5, 25)},
         numbers(1, 20) + QLatin1Char(' ') + numbers(5, 25)},
        {"the longest matching window wins",
         {QStringLiteral("x y z x y z"), QStringLiteral("x y z x y z tail")},
         QStringLiteral("x y z x y z tail")},
        {"punctuation-only words are equal",
         {QStringLiteral("so -- it goes"), QStringLiteral("... it goes on")},
         QStringLiteral("so -- it goes on")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stitch(c.pieces), c.expected) << c.why;
}
