/*
 * Checks how the repository tracks which recordings and images are backed up. Recordings keep
 * their state in columns of the notes table, written through the replicated store so that other
 * devices learn of it; images keep theirs in the local attachments table. For both kinds the tests
 * go round the same cycle: list what needs a backup, mark it done, see it leave the list, then
 * clear the mark and see it return. Lists are compared in order, because the newest entries are to
 * come first.
 */
#include "support/note_store_fixture.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Reduces the repository's results to plain id lists, so that a test can compare membership and
// order in one line.
class BackupBookkeepingTest : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        addNotebook(u"nb"_s);
    }

    QStringList audioBackupList()
    {
        QStringList ids;
        // The ids stay in the order the repository returned them; sorting here would hide a wrong
        // order.
        const auto notes = syncWait(repo().notesNeedingAudioBackup());
        for (const auto &note : notes)
            ids.append(note.id);
        return ids;
    }
    QStringList imageBackupList()
    {
        QStringList ids;
        const auto found = syncWait(repo().attachmentsNeedingBackup());
        for (const auto &row : found)
            ids.append(row.id);
        return ids;
    }
    SqlRow audioBackupOf(const QString &noteId)
    {
        // front() needs a row, so the note must have been added first.
        return rows(u"SELECT audio_backup_id, audio_backup_bytes FROM notes WHERE id = ?1"_s, {noteId}).front();
    }
    /// The notes rows of the changeset after `since`: what the next push would carry.
    QStringList notesChangedSince(const Hlc &since)
    {
        QStringList ids;
        // The caller takes `since` from the store's clock after seeding; taken earlier, the seeded
        // notes would be listed too.
        const auto changes = syncWait(db().crdt().getChangeset({.modifiedAfter = since}));
        for (const auto &record : changes.records(u"notes"_s))
            ids.append(record.value(u"id"_s).toString());
        // The order of records in a changeset is not what is tested, so it is made fixed.
        ids.sort();
        return ids;
    }
};

TEST_F(BackupBookkeepingTest, RecordingsNeedABackupOnlyInLiveVisibleNotesThatKeepAndLackOne)
{
    const QString rec = u"/audio/rec.m4a"_s;
    addNotebook(u"trashedNb"_s, 50);
    addFolder(u"f"_s, u"nb"_s);
    addFolder(u"trashedF"_s, u"nb"_s, 50);
    // Creation times 100, 300 and 200 differ from the order of insertion, so new, inFolder, old
    // can result only from sorting newest first.
    addNote(u"old"_s, {.createdAt = 100, .audioPath = rec});
    addNote(u"new"_s, {.createdAt = 300, .audioPath = rec});
    addNote(u"inFolder"_s, {.folderId = u"f"_s, .createdAt = 200, .audioPath = rec});
    addNote(u"backedUp"_s, {.audioPath = rec, .audioBackupId = u"bk"_s});
    // A backup without a local recording: there is nothing left to upload.
    addNote(u"recordingDeleted"_s, {.audioBackupId = u"bk"_s});
    addNote(u"emptyPath"_s, {.audioPath = u""_s});
    addNote(u"trashed"_s, {.createdAt = 400, .deletedAt = 60, .audioPath = rec});
    // This note and the next are not in the trash themselves; the folder or notebook holding them
    // is, and that hides them.
    addNote(u"inTrashedFolder"_s, {.folderId = u"trashedF"_s, .audioPath = rec});
    addNote(u"inTrashedNotebook"_s, {.notebookId = u"trashedNb"_s, .audioPath = rec});
    addNote(u"dead"_s, {.audioPath = rec});
    tombstone(u"notes"_s, u"dead"_s);

    EXPECT_EQ(audioBackupList(), (QStringList{u"new"_s, u"inFolder"_s, u"old"_s}));
    const auto notes = syncWait(repo().notesNeedingAudioBackup());
    EXPECT_EQ(notes.front().audioPath, rec);
    // The list carries note fields without the body, so do not read blocks from these notes as if
    // they were complete.
    EXPECT_TRUE(notes.front().blocks.isEmpty());

    // Clearing deleted_at restores the note, and with creation time 400 it moves to the front. The
    // trash was all that kept it out.
    replicated(u"UPDATE notes SET deleted_at = NULL WHERE id = 'trashed'"_s);
    EXPECT_EQ(audioBackupList(), (QStringList{u"trashed"_s, u"new"_s, u"inFolder"_s, u"old"_s}));
}

TEST_F(BackupBookkeepingTest, AudioBackupColumnsAreWrittenAsReplicatedChanges)
{
    addNote(u"a"_s, {.audioPath = u"/audio/a.m4a"_s});
    addNote(u"b"_s, {.audioPath = u"/audio/b.m4a"_s});
    int storeEvents = 0;
    auto subscription = db().crdt().onTablesChanged().listen([&](const TablesChangedEvent &event) {
        // Checked inside the listener, so it holds for each event and not just the last one.
        EXPECT_EQ(event.tables, QStringList{u"notes"_s});
        ++storeEvents;
    });
    // Taken after both notes are in, which leaves the changeset below with the backup change
    // alone.
    const Hlc before = db().crdt().canonicalTime();

    syncWait(repo().setAudioBackup(u"a"_s, u"srv-1"_s, 4096));
    EXPECT_EQ(audioBackupOf(u"a"_s),
              (SqlRow{{u"audio_backup_id"_s, u"srv-1"_s}, {u"audio_backup_bytes"_s, qint64(4096)}}));
    EXPECT_EQ(audioBackupList(), QStringList{u"b"_s});
    EXPECT_EQ(notesChangedSince(before), QStringList{u"a"_s});

    syncWait(repo().clearAudioBackup(u"a"_s));
    // Both columns return to NULL, not to 0 or an empty string, and the note needs a backup again.
    EXPECT_EQ(audioBackupOf(u"a"_s),
              (SqlRow{{u"audio_backup_id"_s, QVariant()}, {u"audio_backup_bytes"_s, QVariant()}}));
    EXPECT_EQ(audioBackupList(), (QStringList{u"a"_s, u"b"_s}));
    // One event for setting and one for clearing: id and size are written together, not as two
    // changes.
    EXPECT_EQ(storeEvents, 2);
}

TEST_F(BackupBookkeepingTest, ClearingAllAudioBackupsReachesTrashedNotesAndReplicates)
{
    addNote(u"live"_s, {.audioPath = u"/audio/l.m4a"_s, .audioBackupId = u"bk-l"_s});
    addNote(u"trashed"_s, {.deletedAt = 7, .audioPath = u"/audio/t.m4a"_s, .audioBackupId = u"bk-t"_s});
    // Has no backup to clear. An update without a condition would touch this note too and send a
    // pointless change to other devices.
    addNote(u"none"_s, {.audioPath = u"/audio/n.m4a"_s});
    const Hlc before = db().crdt().canonicalTime();

    syncWait(repo().clearAllAudioBackups());

    EXPECT_TRUE(rows(u"SELECT id FROM notes WHERE audio_backup_id IS NOT NULL OR audio_backup_bytes IS NOT NULL"_s)
                    .isEmpty());
    // Only the notes that had a backup change, so only they go to the account's other devices.
    EXPECT_EQ(notesChangedSince(before), (QStringList{u"live"_s, u"trashed"_s}));
}

TEST_F(BackupBookkeepingTest, ImagesNeedABackupNewestFirstUntilMarkedAndAgainWhenCleared)
{
    addNotebook(u"trashedNb"_s, 50);
    addNote(u"a"_s);
    addNote(u"trashed"_s, {.deletedAt = 5});
    addNote(u"hidden"_s, {.notebookId = u"trashedNb"_s});
    addNote(u"dead"_s);
    tombstone(u"notes"_s, u"dead"_s);
    const QString older = AttachmentStore::mintId(), newer = AttachmentStore::mintId();
    indexRow(older, u"a"_s, u"png"_s, 10, 100);
    indexRow(newer, u"a"_s, u"jpg"_s, 10, 200);
    // These three are newer than the images of "a", so if trash, a hidden notebook or a tombstone
    // were ignored, they would head the list.
    indexRow(AttachmentStore::mintId(), u"trashed"_s, u"png"_s, 10, 300);
    indexRow(AttachmentStore::mintId(), u"hidden"_s, u"png"_s, 10, 300);
    indexRow(AttachmentStore::mintId(), u"dead"_s, u"png"_s, 10, 300);

    const auto needing = syncWait(repo().attachmentsNeedingBackup());
    // Newest first: created at 200, then 100.
    EXPECT_EQ(needing, (QList<AttachmentRow>{{newer, u"a"_s, u"jpg"_s}, {older, u"a"_s, u"png"_s}}));

    syncWait(repo().setAttachmentBackedUp(newer, 1234));
    EXPECT_EQ(imageBackupList(), QStringList{older});
    EXPECT_EQ(syncWait(repo().backedUpAttachmentIds()), QSet<QString>{newer});
    // The time passed in is stored as given, not replaced by the current time.
    EXPECT_EQ(rows(u"SELECT backed_up_at FROM attachments WHERE id = ?1"_s, {newer}).front().value(u"backed_up_at"_s),
              qint64(1234));

    syncWait(repo().clearAttachmentBackups({newer}));
    // Clearing returns the image to its old place, since the order follows created_at and not the
    // time of the backup.
    EXPECT_EQ(imageBackupList(), (QStringList{newer, older}));

    // Both are marked again first; otherwise clearing everything would have nothing to prove.
    syncWait(repo().setAttachmentBackedUp(newer, 1));
    syncWait(repo().setAttachmentBackedUp(older, 2));
    syncWait(repo().clearAllAttachmentBackups());
    EXPECT_TRUE(syncWait(repo().backedUpAttachmentIds()).isEmpty());
}

TEST_F(BackupBookkeepingTest, ClearingImageBackupsTakesAnyNumberOfIds)
{
    QStringList ids;
    // A thousand ids make a list long enough to need splitting if a statement takes fewer; losing
    // a part would leave some ids marked.
    for (int i = 0; i < 1000; ++i) {
        ids.append(AttachmentStore::mintId());
        indexRow(ids.back(), u"a"_s);
    }
    const QString untouched = AttachmentStore::mintId();
    indexRow(untouched, u"a"_s);
    // Marks all 1001 rows in one go. The table is local, so this uses the plain connection instead
    // of the replicated store.
    syncWait(db().crdt().connection().execute(u"UPDATE attachments SET backed_up_at = 1"_s));

    syncWait(repo().clearAttachmentBackups(ids));

    // The one id not passed in keeps its mark, so the call did not simply clear the whole table.
    EXPECT_EQ(syncWait(repo().backedUpAttachmentIds()), QSet<QString>{untouched});
}

TEST_F(BackupBookkeepingTest, ClearingAnEmptyListOfImageBackupsRunsNoStatement)
{
    // With the database closed any statement would fail.
    syncWait(db().close());
    EXPECT_NO_THROW(syncWait(repo().clearAttachmentBackups({})));
    // One id is enough to reach the closed database and throw, which proves that the empty list
    // above ran nothing.
    EXPECT_ANY_THROW(syncWait(repo().clearAttachmentBackups({u"x"_s})));
}

} // namespace
