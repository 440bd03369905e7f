/*
 * Checks the editing commands that add or remove Markdown marks around a selection. Each case
 * hands a text, a selection and a command to applyMarkdownFormat and compares both the new text
 * and the place where the selection ends up. Bold and italic wrap the selection, while the other
 * commands work on the start of the lines it touches.
 */
#include "core/text/markdown_format.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using F = MarkdownFormat;

struct FormatCase {
    const char *what;
    QString text;
    // With a negative end, or one beyond the text, the command acts on a caret at the end: {1, 10}
    // on "abc" counts as {3, 3}, and italic then gives {4, 4}.
    TextSelection selection;
    MarkdownFormat format;
    QString result;
    TextSelection after;
};

std::ostream &operator<<(std::ostream &os, const FormatCase &c)
{
    return os << c.what;
}

class MarkdownFormatCommands : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(MarkdownFormatCommands, GiveTheNewTextAndSelection)
{
    const FormatCase &c = GetParam();
    const MarkdownEdit edit = applyMarkdownFormat(c.text, c.selection, c.format);
    EXPECT_EQ(edit.text, c.result);
    // The ends are compared in order, since a backwards selection comes back forwards: {8, 4}
    // becomes {6, 10} once two stars stand before the word.
    EXPECT_EQ(edit.selection.base, c.after.base);
    EXPECT_EQ(edit.selection.extent, c.after.extent);
}

// Each end moves by what was inserted before it. With a heading on three lines, {1, 10} becomes
// {4, 19}: three characters for the first end, nine for the second. An outdent moves a caret
// inside the removed spaces no further back than the line start, so {1, 1} becomes {0, 0}.
INSTANTIATE_TEST_SUITE_P(
    MarkdownFormat, MarkdownFormatCommands,
    ::testing::Values(
        FormatCase{"bold on a caret after a word", u"word"_s, {4, 4}, F::bold, u"word****"_s, {6, 6}},
        FormatCase{"italic keeps the word selected", u"say word now"_s, {4, 8}, F::italic, u"say *word* now"_s, {5, 9}},
        FormatCase{"a backwards selection is taken in text order", u"say word now"_s, {8, 4}, F::bold,
                   u"say **word** now"_s, {6, 10}},
        FormatCase{"heading on a caret in the second line", u"one\ntwo\nthree"_s, {5, 5}, F::heading,
                   u"one\n## two\nthree"_s, {8, 8}},
        FormatCase{"heading from mid line 1 to mid line 3", u"one\ntwo\nthree"_s, {1, 10}, F::heading,
                   u"## one\n## two\n## three"_s, {4, 19}},
        FormatCase{"bullet does not recognise a bullet", u"- a"_s, {0, 0}, F::bullet, u"- - a"_s, {2, 2}},
        FormatCase{"a selection ending after a line break touches the next line", u"ab\ncd"_s, {0, 3}, F::quote,
                   u"> ab\n> cd"_s, {2, 7}},
        FormatCase{"a caret on a line break touches only its line", u"ab\ncd"_s, {2, 2}, F::quote, u"> ab\ncd"_s,
                   {4, 4}},
        FormatCase{"indent shifts only list lines", u"para\n- a\n1. b"_s, {2, 13}, F::indent,
                   u"para\n  - a\n  1. b"_s, {2, 17}},
        FormatCase{"indent moves a start inside the first shifted line", u"- a\n- b"_s, {2, 6}, F::indent,
                   u"  - a\n  - b"_s, {4, 10}},
        FormatCase{"indent of a paragraph changes nothing", u"text"_s, {1, 2}, F::indent, u"text"_s, {1, 2}},
        FormatCase{"outdent removes a tab", u"\t- a"_s, {4, 4}, F::outdent, u"- a"_s, {3, 3}},
        FormatCase{"outdent of three spaces removes two", u"   - a"_s, {6, 6}, F::outdent, u" - a"_s, {4, 4}},
        FormatCase{"outdent of an unindented item changes nothing", u"- a"_s, {1, 2}, F::outdent, u"- a"_s, {1, 2}},
        FormatCase{"outdent with the caret inside the indentation", u"    - a"_s, {1, 1}, F::outdent, u"  - a"_s,
                   {0, 0}},
        FormatCase{"outdent over two lines maps both ends", u"  - a\n  - b"_s, {3, 9}, F::outdent, u"- a\n- b"_s,
                   {1, 5}},
        FormatCase{"no selection acts at the end", u"abc"_s, {-1, -1}, F::bold, u"abc****"_s, {5, 5}},
        FormatCase{"one negative end acts at the end", u"one\ntwo"_s, {2, -1}, F::heading, u"one\n## two"_s,
                   {10, 10}},
        FormatCase{"a selection beyond the text acts at the end", u"abc"_s, {1, 10}, F::italic, u"abc**"_s, {4, 4}},
        FormatCase{"an empty text", u""_s, {-1, -1}, F::quote, u"> "_s, {2, 2}}));

} // namespace
