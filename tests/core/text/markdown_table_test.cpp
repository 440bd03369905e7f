/*
 * Checks the helpers for Markdown tables, from single rows up to a whole table. The first tests
 * cover cutting a line into cells and telling a real pipe from an escaped one. Then come the rule
 * that decides whether two lines start a table and the parsing of header, alignments and rows.
 */
#include "core/text/markdown_table.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

TEST(MarkdownTable, SplitsRowsIntoTrimmedCells)
{
    // One outer pipe on each side is dropped, so "|", "||" and the empty line all give a single
    // empty cell. A backslash before a pipe makes it part of the cell, even at the end of the
    // line, where "b \|" gives "b |"; before other characters the backslash stays.
    const struct {
        QString line;
        QStringList cells;
    } cases[] = {
        {u"| a | b |"_s, {u"a"_s, u"b"_s}},
        {u"a | b"_s, {u"a"_s, u"b"_s}},
        {u"  |a|b|  "_s, {u"a"_s, u"b"_s}},
        {u"|"_s, {u""_s}},
        {u"||"_s, {u""_s}},
        {u""_s, {u""_s}},
        {u"| |  |"_s, {u""_s, u""_s}},
        {u"a \\| b | c"_s, {u"a | b"_s, u"c"_s}},
        {u"| a | b \\|"_s, {u"a"_s, u"b |"_s}},
        {u"\\|"_s, {u"|"_s}},
        {u"| C:\\dir\\n | x |"_s, {u"C:\\dir\\n"_s, u"x"_s}},
        {u"a\\"_s, {u"a\\"_s}},
        {u"| a || b |"_s, {u"a"_s, u""_s, u"b"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitTableCells(c.line), c.cells) << c.line.toStdString();
}

TEST(MarkdownTable, FindsUnescapedPipes)
{
    EXPECT_TRUE(hasUnescapedPipe(u"|"_s));
    EXPECT_TRUE(hasUnescapedPipe(u"a|b"_s));
    // The escaped pipe is passed over and the search goes on to the real one behind it.
    EXPECT_TRUE(hasUnescapedPipe(u"\\| and |"_s));
    EXPECT_FALSE(hasUnescapedPipe(u"a \\| b"_s));
    EXPECT_FALSE(hasUnescapedPipe(u"no pipe"_s));
    EXPECT_FALSE(hasUnescapedPipe(u""_s));
}

TEST(MarkdownTable, RecognisesATableStartByItsDelimiterRow)
{
    // The second line must hold a pipe and as many cells as the header. "| a |" over "---" fails
    // although both have one cell, because the hyphens come without a pipe.
    const struct {
        const char *what;
        QString line;
        std::optional<QString> next;
        bool start;
    } cases[] = {
        {"two cells over two", u"| a | b |"_s, u"| --- | --- |"_s, true},
        {"without outer pipes", u"a | b"_s, u"---|---"_s, true},
        {"spaces and colons", u"  | a | b | c |"_s, u" |:---| ---: |  :-:  | "_s, true},
        {"long hyphen runs", u"a|b"_s, u"|:------------|----------------:|"_s, true},
        {"delimiter of one cell", u"| a | b |"_s, u"| --- |"_s, false},
        {"delimiter of three cells", u"| a | b |"_s, u"| --- | --- | --- |"_s, false},
        {"three hyphens alone hold no pipe", u"| a |"_s, u"---"_s, false},
        {"letter in the delimiter", u"| a | b |"_s, u"| --- | -x- |"_s, false},
        {"no next line", u"| a | b |"_s, std::nullopt, false},
        {"empty next line", u"| a | b |"_s, u""_s, false},
        {"header without a pipe", u"a b"_s, u"| --- |"_s, false},
        {"escaped pipe only", u"a \\| b"_s, u"--- | ---"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isTableStart(c.line, c.next), c.start) << c.what;
}

TEST(MarkdownTable, ParsesHeaderAlignmentsAndRows)
{
    // The four header cells set the width: the fifth cell, "extra", is dropped and the row with
    // "cake" alone is filled up with three empty cells. The blank line between the rows is
    // skipped.
    const MarkdownTable table = parseTable(u"| Name | Qty | Price | Note |\n"
                                           "|:----:|----:|:------|------|\n"
                                           "\n"
                                           "| tea | 2 | 3.50 | green | extra |\n"
                                           "| cake |\n"_s);
    EXPECT_EQ(table.header, (QStringList{u"Name"_s, u"Qty"_s, u"Price"_s, u"Note"_s}));
    EXPECT_EQ(table.aligns, (QList<std::optional<TableAlign>>{TableAlign::center, TableAlign::right, TableAlign::left,
                                                              std::nullopt}));
    ASSERT_EQ(table.rows.size(), 2);
    EXPECT_EQ(table.rows[0], (QStringList{u"tea"_s, u"2"_s, u"3.50"_s, u"green"_s}));
    EXPECT_EQ(table.rows[1], (QStringList{u"cake"_s, u""_s, u""_s, u""_s}));

    // Without a delimiter row the columns still come from the header, each with no alignment.
    const MarkdownTable single = parseTable(u"| a | b |"_s);
    EXPECT_EQ(single.header, (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(single.aligns, (QList<std::optional<TableAlign>>{std::nullopt, std::nullopt}));
    EXPECT_TRUE(single.rows.isEmpty());

    // A single colon is both ends; a short delimiter row leaves the other columns unmarked.
    const MarkdownTable marks = parseTable(u"a|b|c\n:|---:"_s);
    EXPECT_EQ(marks.aligns, (QList<std::optional<TableAlign>>{TableAlign::center, TableAlign::right, std::nullopt}));

    // White space alone gives no header at all, not a header of one empty cell.
    const MarkdownTable blank = parseTable(u" \n\n"_s);
    EXPECT_TRUE(blank.header.isEmpty());
    EXPECT_TRUE(blank.aligns.isEmpty());
    EXPECT_TRUE(blank.rows.isEmpty());
}

} // namespace
