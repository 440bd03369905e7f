// Counting and replacing over every text a note holds.

#include "core/text/find_replace.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Only the title and one block hold text, and the searches used with this note do not occur in
// "Title", so the counts come from the body alone.
Note noteWithBody(const QString &text)
{
    Note note;
    note.title = u"Title"_s;
    note.blocks = {NoteBlock{u"b1"_s, NoteBlockType::paragraph, text, 0}};
    return note;
}

TEST(FindReplaceCount, IsLiteralCaseSensitiveAndNonOverlapping)
{
    struct Case {
        QString body;
        QString find;
        int expected;
    };
    // "aa" is found in "aaaa" at 0 and 2, giving 2; counting overlaps would give 3. The dot
    // matches only itself, whereas as a pattern it would match all seven characters. An empty
    // search counts 0, not one match per position.
    const Case cases[] = {
        {u"aaaa"_s, u"aa"_s, 2},
        {u"aaa"_s, u"aa"_s, 1},
        {u"The note"_s, u"Note"_s, 0},
        {u"a.c abc"_s, u"."_s, 1},
        {u"anything"_s, u""_s, 0},
        {u"x"_s, u"xx"_s, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(countInNote(noteWithBody(c.body), c.find), c.expected) << c.body.toStdString() << " / "
                                                                           << c.find.toStdString();
}

TEST(FindReplaceNote, ReplacesInEveryPartAndKeepsIdsTypesAndIndents)
{
    Note note;
    note.title = u"cat title"_s;
    note.blocks = {NoteBlock{u"b1"_s, NoteBlockType::bullet, u"a cat"_s, 2},
                   NoteBlock{u"b2"_s, NoteBlockType::heading, u"Cats"_s, 3}};
    note.summary = {u"one cat"_s, u"none"_s};
    note.altGeneration = AltGeneration{NoteStyle::prose, u"cat"_s,
                                       {NoteBlock{QString(), NoteBlockType::paragraph, u"cat cat"_s, 0}},
                                       {u"alt cat"_s}};
    note.rawTranscript = u"the cat sat"_s;
    note.captureStats = CaptureStats{};

    // The 8 are one each in the title, the first block, the summary, the alternate title, the
    // alternate summary and the transcript, and two in the alternate block. "Cats" adds none.
    EXPECT_EQ(countInNote(note, u"cat"_s), 8) << "the alternate generation and the transcript count too";
    const NoteReplacement replaced = replaceInNote(note, u"cat"_s, u"dog"_s);
    // Must equal countInNote for the same search, so that the number announced is the number
    // replaced.
    EXPECT_EQ(replaced.count, 8);
    EXPECT_EQ(replaced.title, u"dog title"_s);
    // Guards the at() calls below, which need both blocks.
    ASSERT_EQ(replaced.blocks.size(), 2);
    EXPECT_EQ(replaced.blocks.at(0).id, u"b1"_s);
    EXPECT_EQ(replaced.blocks.at(0).type, NoteBlockType::bullet);
    EXPECT_EQ(replaced.blocks.at(0).indent, 2);
    EXPECT_EQ(replaced.blocks.at(0).text, u"a dog"_s);
    EXPECT_EQ(replaced.blocks.at(1).text, u"Cats"_s) << "case-sensitive";
    EXPECT_EQ(replaced.summary, (QStringList{u"one dog"_s, u"none"_s}));
    ASSERT_TRUE(replaced.altGeneration);
    EXPECT_EQ(replaced.altGeneration->style, NoteStyle::prose);
    EXPECT_EQ(replaced.altGeneration->title, u"dog"_s);
    EXPECT_EQ(replaced.altGeneration->blocks.at(0).text, u"dog dog"_s);
    EXPECT_EQ(replaced.altGeneration->summary, QStringList{u"alt dog"_s});
    EXPECT_EQ(replaced.rawTranscript, u"the dog sat"_s);
    EXPECT_EQ(note.title, u"cat title"_s) << "the note itself is not changed";
}

TEST(FindReplaceNote, AReplacementIsNotSearchedAgainAndMayBeEmpty)
{
    // The new text holds the search text twice. The search goes on behind each insertion, so the
    // count stays at the two original matches.
    const NoteReplacement grown = replaceInNote(noteWithBody(u"ab ab"_s), u"ab"_s, u"abab"_s);
    EXPECT_EQ(grown.count, 2);
    EXPECT_EQ(grown.blocks.at(0).text, u"abab abab"_s);

    // An empty replacement deletes the matches and still counts them.
    const NoteReplacement removed = replaceInNote(noteWithBody(u"a-b-c"_s), u"-"_s, QString());
    EXPECT_EQ(removed.count, 2);
    EXPECT_EQ(removed.blocks.at(0).text, u"abc"_s);

    // An empty search changes nothing and reports 0, as countInNote does. The optional parts must
    // stay unset and not turn into empty values.
    const NoteReplacement none = replaceInNote(noteWithBody(u"abc"_s), QString(), u"x"_s);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.blocks.at(0).text, u"abc"_s);
    EXPECT_FALSE(none.altGeneration) << "no alternate generation stays none";
    EXPECT_FALSE(none.rawTranscript) << "no transcript stays none";
}

} // namespace
} // namespace orvane::test
