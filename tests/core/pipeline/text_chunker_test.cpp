/*
 * Checks chunkText, which splits text into pieces within a character budget at sentence ends or
 * line feeds, falls back to words and cuts through a word as the last resort.
 */
#include "core/pipeline/text_chunker.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(TextChunk, CutsAtSentencesThenWordsThenThroughWords)
{
    struct Case {
        const char *name;
        QString text;
        int budget;
        QStringList expected;
    };
    // In the first case "Three four" is exactly 10 characters, so "five" opens a new chunk. The
    // remainder of a cut word stands alone: "cc de" would fit the budget of 5, yet "cc" is a chunk
    // of its own. Blank text gives an empty list, not a list with one empty string.
    const Case cases[] = {
        {"sentences packed, then words", QStringLiteral("One two. Three four five six."), 10,
         {QStringLiteral("One two."), QStringLiteral("Three four"), QStringLiteral("five six.")}},
        {"a word longer than the budget", QString(25, u'w'), 10,
         {QString(10, u'w'), QString(10, u'w'), QString(5, u'w')}},
        {"exactly the budget after trimming", QStringLiteral("  ") + QString(12, u'a') + QStringLiteral("\n"), 12,
         {QString(12, u'a')}},
        {"one character more", QStringLiteral("aaaaa. bbbbbb"), 12, {QStringLiteral("aaaaa."), QStringLiteral("bbbbbb")}},
        {"line feeds split too", QStringLiteral("first line\n\nsecond line"), 12,
         {QStringLiteral("first line"), QStringLiteral("second line")}},
        {"words around a long word", QStringLiteral("ab ") + QString(12, u'c') + QStringLiteral(" de fg"), 5,
         {QStringLiteral("ab"), QString(5, u'c'), QString(5, u'c'), QStringLiteral("cc"), QStringLiteral("de fg")}},
        {"white space only", QStringLiteral(" \n\t "), 10, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chunkText(c.text, c.budget), c.expected) << c.name;
}

// "Dr. Smith came." takes 15 characters; adding " He left!" would make 24, over the budget of 20.
TEST(TextChunk, AbbreviationsSplitButPackBackTogether)
{
    // A sentence end is only where the text breaks; short pieces are joined by one space again.
    EXPECT_EQ(chunkText(QStringLiteral("Dr. Smith came.   He left! Then?"), 20),
              (QStringList{QStringLiteral("Dr. Smith came."), QStringLiteral("He left! Then?")}));
}
