/*
 * Checks the layout facts that annotateBlocks derives for a list of note blocks: the drop cap,
 * which quotes join, the heading level and the list ordinal. Apart from the heading level these
 * depend on the surrounding blocks, so the tests pass short block lists and compare the results
 * position by position. The last test holds the ordinals against the numbers in writeMarkdown's
 * output, so that the two countings cannot drift apart.
 */
#include "core/text/block_layout.h"
#include "core/text/markdown_writer.h"
#include "platform/text/ecma_regex.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using T = NoteBlockType;

NoteBlock block(NoteBlockType type, const QString &text = u"x"_s, int indent = 0)
{
    return NoteBlock{QString(), type, text, indent};
}

QList<bool> dropCaps(const QList<NoteBlock> &blocks, bool wanted)
{
    QList<bool> caps;
    for (const BlockLayout &layout : annotateBlocks(blocks, wanted))
        caps.append(layout.dropCap);
    return caps;
}

TEST(BlockLayoutDropCap, OnlyTheOpeningParagraphGetsIt)
{
    const QString image = u"![p](attachments/0123456789abcdef0123456789abcdef.jpg) caption"_s;
    // A heading may come before the capped paragraph, a bullet may not. A first paragraph that is
    // empty or holds an image still uses up the chance, so the plain paragraph after it gets no
    // cap either.
    const struct {
        const char *what;
        QList<NoteBlock> blocks;
        bool wanted;
        QList<bool> caps;
    } cases[] = {
        {"heading then paragraph", {block(T::heading), block(T::paragraph)}, true, {false, true}},
        {"not wanted", {block(T::heading), block(T::paragraph)}, false, {false, false}},
        {"after a bullet", {block(T::bullet), block(T::paragraph)}, true, {false, false}},
        {"two paragraphs", {block(T::paragraph), block(T::paragraph)}, true, {true, false}},
        {"first paragraph holds an image", {block(T::paragraph, image), block(T::paragraph)}, true, {false, false}},
        {"first paragraph is empty", {block(T::paragraph, u""_s), block(T::paragraph)}, true, {false, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dropCaps(c.blocks, c.wanted), c.caps) << c.what;
}

TEST(BlockLayoutQuotes, JoinTheirQuoteNeighbours)
{
    const QList<BlockLayout> layouts = annotateBlocks(
        {block(T::quote), block(T::quote), block(T::quote), block(T::paragraph), block(T::quote)}, false);
    // The loop below indexes `expected` by the layout count, so a sixth layout would read past its
    // end.
    ASSERT_EQ(layouts.size(), 5);
    // Quotes 0 to 2 form one run: the first joins only forwards, the middle one both ways, the
    // last only backwards. The paragraph ends the run, so the quote after it stands alone.
    const QList<std::pair<bool, bool>> expected{
        {false, true}, {true, true}, {true, false}, {false, false}, {false, false}};
    for (qsizetype i = 0; i < layouts.size(); ++i) {
        EXPECT_EQ(layouts[i].quoteJoinsPrevious, expected[i].first) << i;
        EXPECT_EQ(layouts[i].quoteJoinsNext, expected[i].second) << i;
    }
}

TEST(BlockLayoutLevels, HeadingLevelsAndOrdinals)
{
    const QList<BlockLayout> layouts = annotateBlocks(
        {block(T::heading, u"h"_s, 0), block(T::heading, u"h"_s, 9), block(T::numbered), block(T::numbered, u"x"_s, 1),
         block(T::numbered, u"x"_s, 1), block(T::numbered), block(T::quote), block(T::numbered)},
        false);
    QList<int> levels;
    QList<int> ordinals;
    for (const BlockLayout &layout : layouts) {
        levels.append(layout.headingLevel);
        ordinals.append(layout.listOrdinal);
    }
    // A heading's level follows its indent: 0 gives 2, and 9 is held at 4. Other blocks have level
    // 0.
    EXPECT_EQ(levels, (QList<int>{2, 4, 0, 0, 0, 0, 0, 0}));
    // The two items at indent 1 count 1, 2 on their own, and the outer list then goes on with 2.
    // The quote ends the list, so the last item starts again at 1.
    EXPECT_EQ(ordinals, (QList<int>{0, 0, 1, 1, 2, 2, 0, 1}));
    EXPECT_TRUE(annotateBlocks({}, true).isEmpty());
}

TEST(BlockLayoutLevels, OrdinalsEqualTheWritersNumbers)
{
    const QList<NoteBlock> blocks{
        block(T::numbered),       block(T::bullet, u"x"_s, 1),   block(T::numbered, u"x"_s, 1),
        block(T::numbered),       block(T::numbered, u"x"_s, 2), block(T::bullet),
        block(T::numbered),       block(T::numbered, u"x"_s, 1), block(T::paragraph),
        block(T::numbered),       block(T::code, u"c\nx"_s),       block(T::numbered, u"x"_s, 3),
    };
    // Multiline lets ^ match at each line start, and the leading spaces admit nested items. The
    // code block's text has no line of this form, so it adds no match.
    static const EcmaRegex numberRe(u"^ *(\\d+)\\. "_s, EcmaRegex::Multiline);
    QList<int> written;
    for (const EcmaMatch &m : numberRe.allMatches(writeMarkdown(blocks)))
        written.append(m.captured(1).toInt());
    QList<int> ordinals;
    for (const BlockLayout &layout : annotateBlocks(blocks, false)) {
        if (layout.block.type == T::numbered)
            ordinals.append(layout.listOrdinal);
    }
    EXPECT_EQ(ordinals, written);
    // The literal list catches both sides being wrong in the same way. The only 2 is the second
    // outer item, since blocks nested under the first do not break its count; the bullet at indent
    // 0, the paragraph and the code block do.
    EXPECT_EQ(ordinals, (QList<int>{1, 1, 2, 1, 1, 1, 1, 1}));
}

} // namespace
