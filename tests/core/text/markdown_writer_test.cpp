/*
 * Checks the way from note blocks back to Markdown text. A table of cases compares the written
 * text exactly, including list numbers, indentation and the empty lines between blocks. Two tests
 * cover a whole note, whose export puts the title before the body. The last group writes blocks,
 * parses the text again and compares the result with the blocks it started from, or with a stated
 * list where the dialect cannot keep them.
 */
#include "core/data/notes/note_repository.h"
#include "core/text/markdown_parser.h"
#include "core/text/markdown_writer.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using T = NoteBlockType;

// The id stays empty, because the tests here compare type, text and indent and leave ids out.
NoteBlock block(NoteBlockType type, const QString &text, int indent = 0)
{
    return NoteBlock{QString(), type, text, indent};
}

struct WriteCase {
    const char *what;
    QList<NoteBlock> blocks;
    QString text;
};

std::ostream &operator<<(std::ostream &os, const WriteCase &c)
{
    return os << c.what;
}

class MarkdownWriteText : public ::testing::TestWithParam<WriteCase>
{
};

TEST_P(MarkdownWriteText, WritesTheDialect)
{
    EXPECT_EQ(writeMarkdown(GetParam().blocks), GetParam().text);
}

// Numbers are counted by depth. A deeper item leaves the count of the outer list alone, so depths
// 0, 1, 1, 0 give 1, 1, 2, 2, while a bullet at the same depth, a shallower item or a paragraph
// starts it again at 1. List items follow each other on the next line; other neighbours are parted
// by an empty line. A heading level is brought into range: 7 writes four hashes, -3 writes one and
// 0 writes two.
INSTANTIATE_TEST_SUITE_P(
    MarkdownWrite, MarkdownWriteText,
    ::testing::Values(
        WriteCase{"no blocks", {}, u""_s},
        WriteCase{"numbered depths 0 1 1 0",
                  {block(T::numbered, u"a"_s), block(T::numbered, u"b"_s, 1), block(T::numbered, u"c"_s, 1),
                   block(T::numbered, u"d"_s)},
                  u"1. a\n  1. b\n  2. c\n2. d"_s},
        WriteCase{"a deeper bullet keeps the count",
                  {block(T::numbered, u"a"_s), block(T::bullet, u"x"_s, 1), block(T::numbered, u"b"_s)},
                  u"1. a\n  - x\n2. b"_s},
        WriteCase{"a bullet at the same depth restarts the count",
                  {block(T::numbered, u"a"_s), block(T::bullet, u"x"_s), block(T::numbered, u"b"_s)},
                  u"1. a\n- x\n1. b"_s},
        WriteCase{"a paragraph restarts the count and follows the list after an empty line",
                  {block(T::numbered, u"a"_s), block(T::paragraph, u"p"_s), block(T::numbered, u"b"_s)},
                  u"1. a\n\np\n\n1. b"_s},
        WriteCase{"a shallower item restarts the deeper count",
                  {block(T::numbered, u"a"_s, 1), block(T::numbered, u"b"_s), block(T::numbered, u"c"_s, 1)},
                  u"  1. a\n1. b\n  1. c"_s},
        WriteCase{"a bullet followed by a numbered item stays in one list",
                  {block(T::bullet, u"a"_s), block(T::numbered, u"b"_s)}, u"- a\n1. b"_s},
        WriteCase{"headings by level",
                  {block(T::heading, u"zero"_s, 0), block(T::heading, u"one"_s, 1), block(T::heading, u"seven"_s, 7),
                   block(T::heading, u"negative"_s, -3)},
                  u"## zero\n\n# one\n\n#### seven\n\n# negative"_s},
        WriteCase{"a negative depth writes no indentation", {block(T::bullet, u"a"_s, -2)}, u"- a"_s},
        WriteCase{"task items keep their marker", {block(T::bullet, u"[x] done"_s, 1)}, u"  - [x] done"_s},
        WriteCase{"code with a tag", {block(T::code, u"py\nprint(1)\n  x"_s)}, u"```py\nprint(1)\n  x\n```"_s},
        WriteCase{"code text without a line break is all body", {block(T::code, u"x = 1"_s)}, u"```\nx = 1\n```"_s},
        WriteCase{"quote, divider and table",
                  {block(T::quote, u"said"_s), block(T::divider, u""_s),
                   block(T::table, u"| a | b |\n|---|---|\n| 1 | 2 |"_s), block(T::paragraph, u"end"_s)},
                  u"> said\n\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nend"_s},
        WriteCase{"trailing white space of the whole text goes", {block(T::paragraph, u"text \u3000\uFEFF"_s)},
                  u"text"_s}));

TEST(MarkdownWriteNote, NoteMarkdownIsTheBodyAndExportPutsTheTitleFirst)
{
    Note note;
    note.title = u"Plan"_s;
    // A note without blocks has an empty body, yet its export still ends the title line with an
    // empty line after it.
    EXPECT_EQ(note.markdown(), u""_s);
    EXPECT_EQ(NoteRepository::exportMarkdown(note), u"# Plan\n\n"_s);

    note.blocks = {block(T::heading, u"Steps"_s, 1), block(T::numbered, u"go"_s)};
    EXPECT_EQ(note.markdown(), u"# Steps\n\n1. go"_s);
    EXPECT_EQ(NoteRepository::exportMarkdown(note), u"# Plan\n\n# Steps\n\n1. go"_s);
}

TEST(MarkdownWriteNote, AnExportParsesBackToItsTitleWithLevelOneHeadingsKept)
{
    Note note;
    note.title = u"Plan"_s;
    note.blocks = {block(T::heading, u"Steps"_s, 1), block(T::paragraph, u"text"_s)};
    // Two lines with a single hash stand in the export. The first becomes the title and leaves the
    // blocks, so "Steps" must come back as the first block, still at level 1.
    const ParsedMarkdown parsed = parseMarkdown(NoteRepository::exportMarkdown(note));
    EXPECT_EQ(parsed.title, u"Plan"_s);
    ASSERT_EQ(parsed.blocks.size(), 2);
    EXPECT_EQ(parsed.blocks[0].type, T::heading);
    EXPECT_EQ(parsed.blocks[0].indent, 1);
    EXPECT_EQ(parsed.blocks[0].text, u"Steps"_s);
}

struct RoundTrip {
    const char *what;
    QList<NoteBlock> blocks;
    // What parsing gives back; empty when the blocks themselves.
    QList<NoteBlock> back;
};

std::ostream &operator<<(std::ostream &os, const RoundTrip &c)
{
    return os << c.what;
}

class MarkdownWriteRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(MarkdownWriteRoundTrip, ParsesBackToTheSameBlocks)
{
    const RoundTrip &c = GetParam();
    // An empty list stands for "unchanged", so a case cannot use it to say that parsing gives no
    // blocks.
    const QList<NoteBlock> expected = c.back.isEmpty() ? c.blocks : c.back;
    const QString text = writeMarkdown(c.blocks);
    // Title extraction is off; otherwise a leading level 1 heading would be taken out of the
    // blocks and the counts would differ.
    const QList<NoteBlock> parsed = parseMarkdown(text, false).blocks;
    SCOPED_TRACE(text.toStdString());
    // Stops before the loop, which would index past the end of a shorter parsed list.
    ASSERT_EQ(parsed.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parsed[i].type, expected[i].type);
        EXPECT_EQ(parsed[i].text, expected[i].text);
        EXPECT_EQ(parsed[i].indent, expected[i].indent);
    }
}

// The first cases must survive unchanged, among them code with a tag and no body. The two on the
// limits state what is lost: level 0 is written as two hashes and returns as 2, an empty quote
// returns as a paragraph ">", a leading divider vanishes and depth 6 returns as 4. A paragraph
// starting with a hyphen turns into a bullet because nothing escapes it when it is written, and a
// fence line inside code ends the block early, after "a".
INSTANTIATE_TEST_SUITE_P(
    MarkdownWrite, MarkdownWriteRoundTrip,
    ::testing::Values(
        RoundTrip{"every block type",
                  {block(T::heading, u"Title"_s, 1), block(T::paragraph, u"Some **bold** text."_s),
                   block(T::heading, u"Four"_s, 4), block(T::bullet, u"item"_s), block(T::bullet, u"[ ] task"_s),
                   block(T::bullet, u"[x] done"_s), block(T::quote, u"a quote"_s), block(T::divider, u""_s),
                   block(T::numbered, u"first"_s), block(T::paragraph, u"after"_s)},
                  {}},
        RoundTrip{"nested lists",
                  {block(T::numbered, u"a"_s), block(T::bullet, u"b"_s, 1), block(T::numbered, u"c"_s, 2),
                   block(T::bullet, u"d"_s, 4), block(T::numbered, u"e"_s, 3), block(T::bullet, u"f"_s)},
                  {}},
        RoundTrip{"code with and without a tag",
                  {block(T::code, u"cpp\nint main() {\n\n    return 0;\n}"_s), block(T::code, u"\nplain"_s),
                   block(T::code, u"yaml\n"_s)},
                  {}},
        RoundTrip{"a table between paragraphs",
                  {block(T::paragraph, u"before"_s), block(T::table, u"| a | b |\n| :-- | --: |\n| 1 | 2 |"_s),
                   block(T::paragraph, u"after"_s)},
                  {}},
        RoundTrip{"two quotes in a row", {block(T::quote, u"one"_s), block(T::quote, u"two"_s)}, {}},
        RoundTrip{"the limits: heading 0, empty quote, leading divider, deep item",
                  {block(T::divider, u""_s), block(T::heading, u"h"_s, 0), block(T::quote, u""_s),
                   block(T::bullet, u"deep"_s, 6)},
                  {block(T::heading, u"h"_s, 2), block(T::paragraph, u">"_s), block(T::bullet, u"deep"_s, 4)}},
        RoundTrip{"the limits: a paragraph that looks like an item, a fence inside code",
                  {block(T::paragraph, u"- not a list"_s), block(T::code, u"\na\n```\nb"_s)},
                  // The closing fence then opens a block of its own that runs to the end of the text.
                  {block(T::bullet, u"not a list"_s), block(T::code, u"\na"_s), block(T::paragraph, u"b"_s),
                   block(T::code, u"\n"_s)}}));

} // namespace
