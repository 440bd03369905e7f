#include "core/data/note_schema.h"
#include "support/note_store_fixture.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kIndex = QString::fromUtf16(NoteSchema::kLivePositionIndex);

class StoreSpeedIndex : public NoteStoreTest
{
protected:
    bool hasIndex()
    {
        return !rows(u"SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?1"_s, {kIndex}).isEmpty();
    }

    /// Closes the store and opens the same file again, as the next start of the app does.
    void reopen()
    {
        TearDown();
        SetUp();
    }
};

TEST_F(StoreSpeedIndex, AFileOfThePreviousSchemaOpensAndGainsTheIndex)
{
    const QString notebookId = notebook();
    const QString noteId = create(u"Kept"_s, {u"body"_s}, notebookId);
    // As the previous build left its files: schema version 16, without the index.
    plain(u"DROP INDEX %1"_s.arg(kIndex));
    ASSERT_FALSE(hasIndex());

    reopen();
    EXPECT_TRUE(hasIndex());
    EXPECT_EQ(scalar(u"PRAGMA user_version"_s), QVariant(qint64(NoteSchema::kVersion)));
    const std::optional<Note> kept = syncWait(repo().getNote(noteId));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, u"Kept"_s);
    EXPECT_EQ(syncWait(repo().nextNotePosition()), kept->position + 1000.0);
}

TEST_F(StoreSpeedIndex, TheNextPositionIsReadFromTheIndex)
{
    const SqlRows plan = rows(u"EXPLAIN QUERY PLAN "_s + NoteRepository::_nextPositionSql());
    ASSERT_FALSE(plan.isEmpty());
    const QString detail = plan.front().value(u"detail"_s).toString();
    EXPECT_TRUE(detail.contains(u"SEARCH notes USING COVERING INDEX "_s + kIndex)) << detail.toStdString();

    // What it reads: the highest live position, trashed notes included and tombstones not.
    const QString notebookId = notebook();
    EXPECT_EQ(syncWait(repo().nextNotePosition()), 1000.0);
    const QString trashed = note(notebookId, std::nullopt, u"Trashed"_s, 5);
    replicated(u"UPDATE notes SET position = 7000.0 WHERE id = ?1"_s, {trashed});
    const QString gone = note(notebookId);
    replicated(u"UPDATE notes SET position = 9000.0 WHERE id = ?1"_s, {gone});
    tombstone(u"notes"_s, gone);
    EXPECT_EQ(syncWait(repo().nextNotePosition()), 8000.0);
}

} // namespace
