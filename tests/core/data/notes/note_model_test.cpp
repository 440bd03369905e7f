/*
 * Pins the note model functions that work on plain values, with no database: reading stored names
 * back into enums, recognising and rewriting task markers, splitting code text into tag and body,
 * making block ids and breaking a summary into lines. The larger sets of inputs are tables run
 * under a trace, so a failure names its case. Where one function undoes another, as with joining
 * and splitting code, the test runs a value through both.
 */
#include "core/data/notes/note.h"
#include "core/data/notes/note_block.h"
#include "core/data/notes/note_block_type.h"
#include "core/data/notes/note_sort.h"
#include "core/data/notes/note_style.h"
#include "support/qt_printers.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

TEST(NoteModel, StoredNamesReadBackWithTheirFallbacks)
{
    // Each listed type must survive the trip to its stored name and back, so a type added to the
    // enum is covered without a change here.
    for (const NoteBlockType type : enumValues<NoteBlockType>())
        EXPECT_EQ(noteBlockTypeFromName(enumName(type)), type);
    EXPECT_EQ(enumName(NoteBlockType::numbered), u"numbered"_s);
    EXPECT_EQ(noteBlockTypeFromName(u""_s), NoteBlockType::paragraph);
    // Names match by exact case, so "Heading" is as unknown as "checklist" and reads as a
    // paragraph.
    EXPECT_EQ(noteBlockTypeFromName(u"Heading"_s), NoteBlockType::paragraph);
    EXPECT_EQ(noteBlockTypeFromName(u"checklist"_s), NoteBlockType::paragraph);

    EXPECT_EQ(noteStyleFromName(u"prose"_s), NoteStyle::prose);
    EXPECT_EQ(noteStyleFromName(u"Prose"_s), NoteStyle::outline);
    // The stored name is not trimmed: one trailing space is enough to fall back to outline.
    EXPECT_EQ(noteStyleFromName(u"prose "_s), NoteStyle::outline);
    EXPECT_EQ(noteStyleFromName(QString()), NoteStyle::outline);
    EXPECT_EQ(enumName(NoteStyle::prose), u"prose"_s);

    EXPECT_EQ(enumName(NoteSort::dateModified), u"dateModified"_s);
    EXPECT_EQ(enumByName<NoteSort>(u"manual"), NoteSort::manual);
    // The general lookup has no fallback of its own; an unknown name gives none and the caller
    // must choose.
    EXPECT_EQ(enumByName<NoteSort>(u"Manual"), std::nullopt);
}

// One input and its expected result; an empty `task` means the text must not be taken for a task.
struct TaskCase {
    const char *what;
    QString text;
    std::optional<TaskItem> task;
};

// A task has its marker at the very start, holding a space, x or X, and no line break anywhere
// after it. At most one white space character is dropped behind the bracket, so "[ ]  two" keeps
// one of its two spaces.
TEST(NoteModel, AsTaskRecognisesTaskItems)
{
    const TaskCase cases[] = {
        {"unchecked", u"[ ] buy milk"_s, TaskItem{false, u"buy milk"_s}},
        {"lower-case mark", u"[x] done"_s, TaskItem{true, u"done"_s}},
        {"upper-case mark is checked", u"[X] done"_s, TaskItem{true, u"done"_s}},
        {"word right after the bracket", u"[x]done"_s, TaskItem{true, u"done"_s}},
        {"only the first of two spaces is dropped", u"[ ]  two"_s, TaskItem{false, u" two"_s}},
        {"no-break space counts as white space", u"[x]\u00A0a"_s, TaskItem{true, u"a"_s}},
        {"empty task", u"[ ]"_s, TaskItem{false, QString()}},
        {"line break after the marker text", u"[x] a\nb"_s, std::nullopt},
        {"trailing line break", u"[x] a\n"_s, std::nullopt},
        {"other mark", u"[-] no"_s, std::nullopt},
        {"empty brackets", u"[] no"_s, std::nullopt},
        {"marker not at the start", u" [x] no"_s, std::nullopt},
        {"plain text", u"plain"_s, std::nullopt},
    };
    for (const TaskCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TaskItem> task = NoteBlock::asTask(c.text);
        // Stops the test on a mismatch, so inside the branch below both optionals hold a value.
        ASSERT_EQ(task.has_value(), c.task.has_value());
        if (task) {
            EXPECT_EQ(task->checked, c.task->checked);
            EXPECT_EQ(task->text, c.task->text);
        }
    }
}

TEST(NoteModel, SetTaskCheckedWritesALowerCaseMarkAndTurnsPlainTextIntoATask)
{
    EXPECT_EQ(NoteBlock::setTaskChecked(u"[X] call Ana"_s, false), u"[ ] call Ana"_s);
    EXPECT_EQ(NoteBlock::setTaskChecked(u"[ ] call Ana"_s, true), u"[x] call Ana"_s);
    // The text is rebuilt from its parts, so a single space appears even where none stood after
    // the bracket.
    EXPECT_EQ(NoteBlock::setTaskChecked(u"[X]call"_s, true), u"[x] call"_s);
    EXPECT_EQ(NoteBlock::setTaskChecked(u"call Ana"_s, true), u"[x] call Ana"_s);
    // "[y]" is not a marker, so the whole text, brackets included, becomes the text of a new task.
    EXPECT_EQ(NoteBlock::setTaskChecked(u"[y] odd"_s, false), u"[ ] [y] odd"_s);
}

TEST(NoteModel, SplitCodeTakesTheTrimmedTagBeforeTheFirstLineBreak)
{
    struct Case {
        QString text;
        QString body;
        QString lang;
    };
    // Without a line break the whole text is body and the tag is empty, so "print(1)" is not read
    // as a language. Line breaks after the first belong to the body, as in "sh\nls\n", which gives
    // "ls\n".
    const Case cases[] = {
        {u"\nprint(1)"_s, u"print(1)"_s, u""_s},
        {u"print(1)"_s, u"print(1)"_s, u""_s},
        {u"  python \nx = 1\n  y = 2"_s, u"x = 1\n  y = 2"_s, u"python"_s},
        {u"sh\nls\n"_s, u"ls\n"_s, u"sh"_s},
        {u"sh\n"_s, u""_s, u"sh"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const CodeParts parts = NoteBlock::splitCode(c.text);
        EXPECT_EQ(parts.body, c.body);
        EXPECT_EQ(parts.lang, c.lang);
    }

    // Splitting must undo joining for all nine pairs. With an empty language the line break still
    // has to be written, or the body "a\n\n  b\n" would come back with the tag "a".
    for (const QString &lang : {u""_s, u"c++"_s, u"objective-c"_s}) {
        for (const QString &body : {u""_s, u"a\n\n  b\n"_s, u"\nlead"_s}) {
            const CodeParts parts = NoteBlock::splitCode(NoteBlock::joinCode(lang, body));
            EXPECT_EQ(parts.lang, lang);
            EXPECT_EQ(parts.body, body);
        }
    }
}

TEST(NoteModel, NewBlocksGetDistinctVersionFourIds)
{
    const NoteBlock a = newNoteBlock(NoteBlockType::heading, u"Plan"_s, 2);
    const NoteBlock b = newNoteBlock(NoteBlockType::paragraph, u"Plan"_s);
    // 32 hex digits and four hyphens make 36 characters, which leaves no room for braces.
    EXPECT_EQ(a.id.size(), 36);
    EXPECT_EQ(QUuid::fromString(a.id).version(), QUuid::Random);
    EXPECT_EQ(a.id, a.id.toLower());
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.indent, 2);
    EXPECT_EQ(b.indent, 0);
    EXPECT_EQ(b.type, NoteBlockType::paragraph);
}

TEST(NoteModel, SummaryLinesSkipBlankLinesAndKeepTheOthersAsWritten)
{
    // The third line holds an ideographic space and a tab and counts as blank, while the spaces
    // around "first" are kept.
    EXPECT_EQ(splitSummaryLines(u"  first \n\n \u3000\t\nsecond\n"_s), (QStringList{u"  first "_s, u"second"_s}));
    EXPECT_TRUE(splitSummaryLines(std::nullopt).isEmpty());
    EXPECT_TRUE(splitSummaryLines(u""_s).isEmpty());
    EXPECT_TRUE(splitSummaryLines(u"\uFEFF\n"_s).isEmpty());
}

} // namespace
