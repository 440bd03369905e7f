/*
 * Checks how Markdown text becomes a title and a list of note blocks, and how an import turns that
 * into a stored note. A table of cases fixes the dialect, and separate tests cover block ids and
 * the depth of list items. The import tests use a creator that records notes instead of storing
 * them, so they can look at the finished note, and it can be told to fail. The choice of title is
 * checked apart from storing, through markdownImportNote.
 */
#include "core/text/markdown_import.h"
#include "core/text/markdown_parser.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using T = NoteBlockType;

struct B {
    NoteBlockType type;
    QString text;
    // Means the depth for list items and the level for headings, where "##### five" and "######
    // six" both give 4; other blocks keep 0.
    int indent = 0;
};

struct ParseCase {
    const char *what;
    QString text;
    // When false, the title line also stays in the blocks as a heading of level 1, but the title
    // is still reported: "# Groceries" gives both.
    bool extractTitle;
    QString title;
    QList<B> blocks;
};

std::ostream &operator<<(std::ostream &os, const ParseCase &c)
{
    return os << c.what;
}

class MarkdownParseRules : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(MarkdownParseRules, GivesTheBlocksAndTitleOfTheDialect)
{
    const ParseCase &c = GetParam();
    const ParsedMarkdown parsed = parseMarkdown(c.text, c.extractTitle);
    EXPECT_EQ(parsed.title, c.title);
    // Stops the test on a mismatch, since the loop runs over the expected blocks and would read
    // past a shorter parsed list.
    ASSERT_EQ(parsed.blocks.size(), c.blocks.size());
    for (qsizetype i = 0; i < c.blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // Compared by name so that a failure shows readable block types.
        EXPECT_EQ(enumName(parsed.blocks[i].type), enumName(c.blocks[i].type));
        EXPECT_EQ(parsed.blocks[i].text, c.blocks[i].text);
        EXPECT_EQ(parsed.blocks[i].indent, c.blocks[i].indent);
    }
}

// A title comes from the first line with a single hash, else from the first block, else it is
// "Untitled". Taking the title line out does not split a paragraph: the lines around it join to
// "before after". The first line of a code block's text is the tag, so a fence without one gives
// text that begins with a line break. A fence is closed by its own character, in a run at least as
// long and with no tag, which is why "~~~" and "```ts" stay inside a backtick block.
INSTANTIATE_TEST_SUITE_P(
    MarkdownParse, MarkdownParseRules,
    ::testing::Values(
        ParseCase{"empty text", u""_s, true, u"Untitled"_s, {}},
        ParseCase{"blank lines only", u"\n  \n\t\n"_s, true, u"Untitled"_s, {}},
        ParseCase{"title line, empty line, text", u"# Groceries\n\nBuy milk"_s, true, u"Groceries"_s,
                  {{T::paragraph, u"Buy milk"_s}}},
        ParseCase{"same text without title extraction", u"# Groceries\n\nBuy milk"_s, false, u"Groceries"_s,
                  {{T::heading, u"Groceries"_s, 1}, {T::paragraph, u"Buy milk"_s}}},
        ParseCase{"a second title line is a heading", u"#  Title \n# Second"_s, true, u"Title"_s,
                  {{T::heading, u"Second"_s, 1}}},
        ParseCase{"title mid-paragraph keeps the paragraph whole", u"before\n  # Title\nafter"_s, true, u"Title"_s,
                  {{T::paragraph, u"before after"_s}}},
        ParseCase{"heading levels", u"####### seven\n\n#word\n\n##### five\n###### six\n## two ##"_s, true,
                  u"####### seven"_s,
                  {{T::paragraph, u"####### seven"_s}, {T::paragraph, u"#word"_s}, {T::heading, u"five"_s, 4},
                   {T::heading, u"six"_s, 4}, {T::heading, u"two ##"_s, 2}}},
        ParseCase{"hashes alone are text", u"##"_s, true, u"##"_s, {{T::paragraph, u"##"_s}}},
        ParseCase{"leading divider dropped", u"---\ntext"_s, true, u"text"_s, {{T::paragraph, u"text"_s}}},
        ParseCase{"no setext heading", u"para\n---\n***\n___"_s, true, u"para"_s,
                  {{T::paragraph, u"para"_s}, {T::divider, u""_s}, {T::divider, u""_s}, {T::divider, u""_s}}},
        ParseCase{"spaced hyphens are a bullet", u"- - -\n* * *"_s, true, u"- -"_s,
                  {{T::bullet, u"- -"_s}, {T::bullet, u"* *"_s}}},
        ParseCase{"item depths", u"- a\n  - b\n - c\n\t- d\n          - e\n   1. f\n*   g  "_s, true, u"a"_s,
                  {{T::bullet, u"a"_s},
                   {T::bullet, u"b"_s, 1},
                   {T::bullet, u"c"_s},
                   {T::bullet, u"d"_s, 1},
                   {T::bullet, u"e"_s, 4},
                   {T::numbered, u"f"_s, 1},
                   {T::bullet, u"g"_s}}},
        ParseCase{"task items stay bullets with their marker", u"- [ ] call\n- [x] done"_s, true, u"[ ] call"_s,
                  {{T::bullet, u"[ ] call"_s}, {T::bullet, u"[x] done"_s}}},
        ParseCase{"numbers are not kept", u"7) seven\n12. twelve"_s, true, u"seven"_s,
                  {{T::numbered, u"seven"_s}, {T::numbered, u"twelve"_s}}},
        ParseCase{"near-markers are paragraph text", u"1.word\n+ plus\n>quote\n-dash"_s, true,
                  u"1.word + plus >quote -dash"_s, {{T::paragraph, u"1.word + plus >quote -dash"_s}}},
        ParseCase{"quotes", u"> > nested\n>  spaced  "_s, true, u"> nested"_s,
                  {{T::quote, u"> nested"_s}, {T::quote, u"spaced"_s}}},
        ParseCase{"backtick fence ignores tilde and tagged fences", u"```js\nlet a;\n~~~\n```ts\nb\n```\nafter"_s, true,
                  u"js\nlet a;\n~~~\n```ts\nb"_s,
                  {{T::code, u"js\nlet a;\n~~~\n```ts\nb"_s}, {T::paragraph, u"after"_s}}},
        ParseCase{"tilde fence closed by a longer tilde run", u"~~~~ c++\nint x;\n~~~~~~"_s, true, u"c++\nint x;"_s,
                  {{T::code, u"c++\nint x;"_s}}},
        ParseCase{"unclosed fence runs to the end", u"text\n  ```\n# not a title\n- not an item"_s, true, u"text"_s,
                  {{T::paragraph, u"text"_s}, {T::code, u"\n# not a title\n- not an item"_s}}},
        ParseCase{"a word after the tag is no fence", u"```js extra\nx"_s, true, u"```js extra x"_s,
                  {{T::paragraph, u"```js extra x"_s}}},
        ParseCase{"code keeps empty lines and leading space, loses trailing", u"```\n  a  \n\n\tb\t\n```"_s, true,
                  u"\n  a\n\n\tb"_s, {{T::code, u"\n  a\n\n\tb"_s}}},
        ParseCase{"table", u"| a | b |\n  |---|---|  \n| 1 | 2 |\nplain\n- item"_s, true, u"| a | b |\n|---|---|\n| 1 | 2 |"_s,
                  {{T::table, u"| a | b |\n|---|---|\n| 1 | 2 |"_s}, {T::paragraph, u"plain"_s}, {T::bullet, u"item"_s}}},
        ParseCase{"table ends at an empty line", u"intro\n| a | b |\n| - | - |\n\n| x |"_s, true, u"intro"_s,
                  {{T::paragraph, u"intro"_s}, {T::table, u"| a | b |\n| - | - |"_s}, {T::paragraph, u"| x |"_s}}},
        ParseCase{"table header followed by an empty line", u"| a | b |\n\n| --- | --- |"_s, true, u"| a | b |"_s,
                  {{T::paragraph, u"| a | b |"_s}, {T::paragraph, u"| --- | --- |"_s}}},
        ParseCase{"crlf and lone cr", u"# T\r\n\r\nline one\r\nline two\r"_s, true, u"T"_s,
                  {{T::paragraph, u"line one line two"_s}}},
        ParseCase{"unicode white space trims", u"\uFEFF# Title\u3000\n\u00A0- item\u2003"_s, true, u"Title"_s,
                  {{T::bullet, u"item"_s}}}));

TEST(MarkdownParse, EveryBlockGetsAFreshId)
{
    const QString text = u"# T\n\npara\n- a\n- b\n\n```\nx\n```"_s;
    const ParsedMarkdown first = parseMarkdown(text);
    const ParsedMarkdown second = parseMarkdown(text);
    QSet<QString> ids;
    // The ids of both parses go into one set, so an id repeated within a parse or between the two
    // makes the set smaller than twice the block count.
    for (const ParsedMarkdown &parsed : {first, second}) {
        for (const NoteBlock &block : parsed.blocks) {
            EXPECT_EQ(QUuid::fromString(block.id).version(), QUuid::Random);
            ids.insert(block.id);
        }
    }
    EXPECT_EQ(ids.size(), first.blocks.size() * 2);
}

TEST(MarkdownParse, IndentCountsSpacesAndTabs)
{
    // The depths fit a count of one for a space and two for a tab, halved and rounded down, with a
    // limit of 4: a space and a tab make 3 and so depth 1, and ten spaces make 5 but give 4.
    // No-break spaces do not count.
    const std::pair<QString, int> cases[] = {
        {u"- x"_s, 0}, {u" - x"_s, 0}, {u"  - x"_s, 1}, {u"\t- x"_s, 1}, {u" \t- x"_s, 1},
        {u"\t\t- x"_s, 2}, {u"          - x"_s, 4}, {u"\u00A0\u00A0- x"_s, 0},
    };
    for (const auto &[line, depth] : cases)
        EXPECT_EQ(markdownIndentOf(line), depth) << line.toStdString();
}

// Records what would be stored.
class RecordingCreator : public NoteCreator
{
public:
    // The note is recorded before the failure, so it can be inspected even when the call throws.
    // As this is a coroutine, the exception is kept in the task and surfaces where the task is
    // awaited, not at the call. The id comes from the count after adding, so the first note is
    // "note-1".
    QCoro::Task<QString> createNote(NewNote note) override
    {
        created.append(note);
        if (fail)
            throw std::runtime_error("disk full");
        co_return u"note-%1"_s.arg(created.size());
    }

    QList<NewNote> created;
    bool fail = false;
};

TEST(MarkdownParse, ImportStoresAProseNoteTitledByTheTextOrTheFallback)
{
    RecordingCreator creator;
    MarkdownImportOptions options;
    // The text has no title line, so this fallback is used, trimmed to "Trip notes", and beats the
    // first paragraph "Day one".
    options.fallbackTitle = u"  Trip notes \n"_s;
    options.position = 5000.0;
    options.attachments = {StagedAttachment{1234, u"png"_s, u"0123456789abcdef0123456789abcdef"_s}};

    const QString id = test::syncWait(
        importMarkdown(creator, u"nb"_s, u"folder"_s, u"Day one\n\n![map](attachments/0123456789abcdef0123456789abcdef.png)"_s,
                       options));
    EXPECT_EQ(id, u"note-1"_s);
    ASSERT_EQ(creator.created.size(), 1);
    const NewNote &note = creator.created.first();
    EXPECT_EQ(note.title, u"Trip notes"_s);
    EXPECT_EQ(note.style, NoteStyle::prose);
    EXPECT_EQ(note.notebookId, u"nb"_s);
    EXPECT_EQ(note.folderId, u"folder"_s);
    EXPECT_EQ(note.position, 5000.0);
    ASSERT_EQ(note.attachments.size(), 1);
    EXPECT_EQ(note.attachments.first().bytes, 1234);
    // The image line stays a paragraph of its own after the empty line, beside the staged
    // attachment that is handed on with the note.
    ASSERT_EQ(note.blocks.size(), 2);
    EXPECT_EQ(note.blocks[0].text, u"Day one"_s);
    EXPECT_FALSE(note.pending);
    EXPECT_TRUE(note.summary.isEmpty());
}

TEST(MarkdownParse, ImportTitleChoice)
{
    // A line with a single hash inside a code fence is a trap: it is no title, yet it is enough to
    // set the fallback aside, so the title comes from the first block, "Intro line". A fallback of
    // white space alone counts as none.
    const struct {
        const char *what;
        QString text;
        std::optional<QString> fallback;
        QString title;
    } cases[] = {
        {"title line wins over the fallback", u"intro\n  # Real title\nbody"_s, u"file"_s, u"Real title"_s},
        {"blank fallback gives the first block", u"First line\n\nmore"_s, u" \t "_s, u"First line"_s},
        {"no fallback gives the first block", u"First line"_s, std::nullopt, u"First line"_s},
        {"title line inside code still blocks the fallback", u"Intro line\n```\n# not a title\n```"_s, u"file"_s,
         u"Intro line"_s},
        {"empty text with a fallback", u""_s, u"Empty file"_s, u"Empty file"_s},
        {"empty text without a fallback", u""_s, std::nullopt, u"Untitled"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MarkdownImportOptions options;
        options.fallbackTitle = c.fallback;
        const NewNote note = markdownImportNote(u"nb"_s, std::nullopt, c.text, options);
        EXPECT_EQ(note.title, c.title);
        // Neither a folder nor a position was given, and both must stay unset in the note instead
        // of getting a default value.
        EXPECT_FALSE(note.folderId);
        EXPECT_FALSE(note.position);
    }
}

TEST(MarkdownParse, ImportFailureReachesTheCaller)
{
    RecordingCreator creator;
    // The error must pass through the task of the creator and that of the import before syncWait
    // throws it here with its type intact.
    creator.fail = true;
    EXPECT_THROW(test::syncWait(importMarkdown(creator, u"nb"_s, std::nullopt, u"text"_s)), std::runtime_error);
}

} // namespace
