// What one level of a notebook lists, from plain notes and folders: sub-folders with the notes
// anywhere below them, then the level's own notes; the all-notes level; the rows of a reorder
// run; its first order; and which run belongs to which level.

#include "features/library/notebook_rows.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

Note note(const QString &id, std::optional<QString> folderId = std::nullopt, double position = 0, bool pinned = false)
{
    Note made;
    made.id = id;
    made.notebookId = u"nb"_s;
    made.folderId = std::move(folderId);
    made.title = id;
    made.position = position;
    made.pinned = pinned;
    return made;
}

Folder folder(const QString &id, std::optional<QString> parentId = std::nullopt)
{
    return Folder{.id = id, .notebookId = u"nb"_s, .parentId = std::move(parentId), .name = id.toUpper()};
}

QStringList shown(const QList<NotebookRow> &rows)
{
    QStringList result;
    for (const NotebookRow &row : rows) {
        if (row.kind == NotebookRow::Kind::folder)
            result.append(row.folder.name + u" ("_s + QString::number(row.noteCount) + u")"_s);
        else
            result.append(row.note.id);
    }
    return result;
}

// trips > a > a1 > a11, trips > b; a child listed before its parent on purpose.
const QList<Folder> kFolders{folder(u"a11"_s, u"a1"_s), folder(u"a"_s), folder(u"a1"_s, u"a"_s), folder(u"b"_s)};
const QList<Note> kNotes{note(u"deep"_s, u"a11"_s), note(u"mid"_s, u"a1"_s), note(u"top"_s),
                         note(u"inA"_s, u"a"_s), note(u"top2"_s)};

TEST(NotebookRows, EachLevelListsItsFoldersWithNestedCountsThenItsNotes)
{
    struct Case {
        std::optional<QString> folderId;
        QStringList rows;
    };
    const Case cases[] = {
        {std::nullopt, {u"A (3)"_s, u"B (0)"_s, u"top"_s, u"top2"_s}},
        {u"a"_s, {u"A1 (2)"_s, u"inA"_s}},
        {u"a1"_s, {u"A11 (1)"_s, u"mid"_s}},
        {u"b"_s, {}},
    };
    for (const Case &c : cases) {
        const NotebookLevel level{.notebookId = u"nb"_s, .folderId = c.folderId};
        EXPECT_EQ(shown(notebookRows(level, kNotes, kFolders)), c.rows) << c.folderId.value_or(u"root"_s).toStdString();
    }
}

TEST(NotebookRows, AllNotesListsEveryNoteAndNoFolders)
{
    const NotebookLevel all{.notebookId = u"all"_s};
    EXPECT_TRUE(all.isAll());
    EXPECT_EQ(shown(notebookRows(all, kNotes, kFolders)),
              (QStringList{u"deep"_s, u"mid"_s, u"top"_s, u"inA"_s, u"top2"_s}));
    EXPECT_TRUE(notebookRows(all, {}, kFolders).isEmpty()) << "nothing: the hint alone";
}

TEST(NotebookRows, LevelKeysAndRunsBelongToOneLevelOnly)
{
    const NotebookLevel root{.notebookId = u"nb"_s};
    const NotebookLevel inA{.notebookId = u"nb"_s, .folderId = u"a"_s};
    EXPECT_EQ(root.key(), u"nb/null"_s);
    EXPECT_EQ(inA.key(), u"nb/a"_s);

    const ManualEditState runInA{.active = true, .ids = {u"inA"_s}, .scope = u"nb/a"_s};
    EXPECT_TRUE(isEditingLevel(inA, runInA));
    EXPECT_FALSE(isEditingLevel(root, runInA)) << "the parent level";
    EXPECT_FALSE(isEditingLevel(NotebookLevel{.notebookId = u"other"_s, .folderId = u"a"_s}, runInA));
    EXPECT_FALSE(isEditingLevel(inA, ManualEditState{.ids = {u"inA"_s}, .scope = u"nb/a"_s})) << "not active";
    const ManualEditState runAtAll{.active = true, .scope = u"all/null"_s};
    EXPECT_FALSE(isEditingLevel(NotebookLevel{.notebookId = u"all"_s}, runAtAll));
}

TEST(NotebookRows, RunStartsByStoredPositionEvenForPinnedNotes)
{
    // As listed: the pinned note first, then by date.
    const QList<Note> listed{note(u"pinned"_s, std::nullopt, 3000, true), note(u"x"_s, std::nullopt, 2000),
                             note(u"y"_s, std::nullopt, 1000), note(u"elsewhere"_s, u"a"_s, 500)};
    const NotebookLevel root{.notebookId = u"nb"_s};
    EXPECT_EQ(reorderSeed(root, listed), (QStringList{u"y"_s, u"x"_s, u"pinned"_s}));
    EXPECT_EQ(siblingIds(root, listed), (QStringList{u"pinned"_s, u"x"_s, u"y"_s}));
}

TEST(NotebookRows, RunRowsFollowTheRunAndSkipNotesThatLeftTheLevel)
{
    const NotebookLevel inA{.notebookId = u"nb"_s, .folderId = u"a"_s};
    const QList<Note> notes{note(u"n1"_s, u"a"_s), note(u"n2"_s, u"a"_s), note(u"moved"_s, u"b"_s)};
    // "moved" went to another folder and "gone" to the Trash while the run was on.
    const QStringList run{u"n2"_s, u"moved"_s, u"gone"_s, u"n1"_s};
    EXPECT_EQ(shown(manualRows(inA, notes, kFolders, run)), (QStringList{u"A1 (0)"_s, u"n2"_s, u"n1"_s}));
}

} // namespace
} // namespace orvane::test
