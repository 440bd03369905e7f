/*
 * Puts notebooks and folders through trashing, restoring, listing, emptying and permanent
 * deletion, then checks the outcome with repository queries and direct SQL. Two marks matter
 * throughout: deleted_at holds the time something went into the trash and can be cleared again,
 * while is_deleted = 1 is the tombstone a permanent delete leaves in the table. The tests build a
 * small tree or a bulk set of rows, wait for the operation with syncWait and read the marks back.
 * The chunk tests rely on hlc, whose value is shared by the rows of one transaction, to see how a
 * large delete was split.
 */
#include "support/note_store_fixture.h"

#include "core/data/attachments/attachment_store.h"
#include "merrow/crdt_executor.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orvane::test {
namespace {

class TrashTest : public NoteStoreTest
{
protected:
    QVariant deletedAt(const QString &table, const QString &id)
    {
        // The table name is pasted in with arg because SQL parameters cannot stand for
        // identifiers. arg replaces only %1, so ?1 survives and binds the id. A row that is not in
        // the trash gives a null variant.
        return scalar(u"SELECT deleted_at FROM %1 WHERE id = ?1"_s.arg(table), {id});
    }

    /// How many rows of `table` each clock value tombstoned, smallest count last.
    QList<qint64> tombstonesPerClockValue(const QString &table)
    {
        QList<qint64> counts;
        // Clock text sorts in time order, so the counts follow the order in which the chunks were
        // written: 900 rows purged 400 at a time read as 400, 400, 100. Tombstones of every
        // notebook are counted, so a test that uses this must not create others in the same table.
        for (const SqlRow &row :
             rows(u"SELECT COUNT(*) FROM %1 WHERE is_deleted = 1 GROUP BY hlc ORDER BY hlc"_s.arg(table)))
            counts.append(row.valueAt(0).toLongLong());
        return counts;
    }

    /// `count` notes of the notebook, each with one block and one version, in one transaction.
    QStringList manyNotes(const QString &notebookId, int count)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(uuid());
        // The lambda is not a coroutine itself. It passes copies of the ids and the notebook id to
        // insertNotes, whose frame keeps them across each co_await.
        syncWait(db().crdt().transaction(
            [ids, notebookId](CrdtExecutor &transaction) { return insertNotes(transaction, ids, notebookId); }));
        return ids;
    }

    /// Folders of the notebook, each the parent of the next, the first at the top level.
    static QCoro::Task<> insertChain(CrdtExecutor &transaction, QStringList ids, QString notebookId)
    {
        // A null variant binds NULL, which puts the first folder at the top level; each later pass
        // binds the id inserted just before. Ids r, s, t get the parents NULL, r, s.
        QVariant parent;
        for (const QString &id : ids) {
            auto inserting = transaction.execute(u"INSERT INTO folders (id, notebook_id, parent_id, name, position) "
                                                 "VALUES (?1, ?2, ?3, 'f', 1.0)"_s,
                                                 {id, notebookId, parent});
            co_await inserting;
            parent = id;
        }
    }

private:
    // The list and the string are taken by value because a coroutine keeps such parameters in its
    // frame, where a reference could dangle after a suspension. The executor is a reference, so it
    // must outlive the task.
    static QCoro::Task<> insertNotes(CrdtExecutor &transaction, QStringList ids, QString notebookId)
    {
        // One block and one version for each note give the three tables equal row counts, so a
        // chunked delete has to show the same split in all of them.
        for (const QString &id : ids) {
            auto note = transaction.execute(
                u"INSERT INTO notes (id, notebook_id, title, preview, summary, style, position, created_at) "
                "VALUES (?1, ?2, 'n', '', '', 'outline', 1.0, 1)"_s,
                {id, notebookId});
            co_await note;
            auto block = transaction.execute(u"INSERT INTO note_blocks (id, note_id, position, type, text) "
                                             "VALUES (?1, ?2, 1000.0, 'paragraph', 'x')"_s,
                                             {uuid(), id});
            co_await block;
            auto version = transaction.execute(
                u"INSERT INTO note_versions (id, note_id, created_at, title, style, summary, blocks) "
                "VALUES (?1, ?2, 1, 'n', 'outline', '', '[]')"_s,
                {uuid(), id});
            co_await version;
        }
    }
};

// A holds B and C, and C was already in the trash. The test follows the three deleted_at values
// through trashing A and restoring it.
TEST_F(TrashTest, TrashingAFolderKeepsEarlierTimesListsTheTopAndRestoreClearsAll)
{
    const QString book = createNotebook(u"Book"_s);
    const QString a = createFolder(book, u"A"_s);
    const QString b = createFolder(book, u"B"_s, a);
    const QString c = createFolder(book, u"C"_s, a);
    // The clock counts milliseconds, so 3600 * 1000 is one hour. The gap makes C's older time
    // distinguishable from the one that trashing A writes.
    const qint64 anHourAgo = NoteRepository::_now() - 3600 * 1000;
    replicated(u"UPDATE folders SET deleted_at = ?1 WHERE id = ?2"_s, {anHourAgo, c});
    note(book, a);
    note(book, b);
    note(book, c);
    note(book, c, u"Trashed itself"_s, 5);
    note(book);

    syncWait(repo().trashFolder(a));
    const qint64 trashedAt = deletedAt(u"folders"_s, a).toLongLong();
    EXPECT_GT(trashedAt, anHourAgo);
    // B gets exactly A's time, while C keeps its own, so trashing a folder fills in only the times
    // that are still missing below it.
    EXPECT_EQ(deletedAt(u"folders"_s, b).toLongLong(), trashedAt);
    EXPECT_EQ(deletedAt(u"folders"_s, c).toLongLong(), anHourAgo);

    const QList<TrashedFolder> listed = syncWait(repo().getTrashedFolders());
    // B and C are in the trash too, but they lie under A and are not listed separately.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().folder.id, a);
    EXPECT_EQ(listed.front().folder.name, u"A"_s);
    EXPECT_EQ(listed.front().folder.deletedAt, trashedAt);
    // One live note each in A, B and C makes 3; the note that was trashed itself is left out. The
    // notebook's own count drops to 1, the note outside any folder.
    EXPECT_EQ(listed.front().noteCount, 3);
    EXPECT_EQ(syncWait(repo().getNotebooks()).front().noteCount, 1);

    // The restore reaches C as well, although C was trashed earlier and with a different time.
    syncWait(repo().restoreFolder(a));
    for (const QString &id : {a, b, c})
        EXPECT_TRUE(deletedAt(u"folders"_s, id).isNull());
    EXPECT_TRUE(syncWait(repo().getTrashedFolders()).isEmpty());
}

// A trashed folder inside a trashed notebook is reachable only through the notebook, until the
// notebook is restored.
TEST_F(TrashTest, ATrashedNotebookHidesItsTrashedFoldersAndCountsOnlyItsVisibleNotes)
{
    const QString book = createNotebook(u"Book"_s);
    const QString inner = createFolder(book, u"Inner"_s);
    note(book);
    note(book, std::nullopt, u"Trashed"_s, 5);
    note(book, inner);
    syncWait(repo().trashFolder(inner));
    syncWait(repo().trashNotebook(book));

    EXPECT_TRUE(syncWait(repo().getTrashedFolders()).isEmpty());
    const QList<Notebook> trashed = syncWait(repo().getTrashedNotebooks());
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(trashed.front().id, book);
    // Of the three notes, one is trashed itself and one sits in the trashed folder, which leaves
    // 1.
    EXPECT_EQ(trashed.front().noteCount, 1);
    EXPECT_EQ(trashed.front().position, 0.0);
    EXPECT_TRUE(syncWait(repo().getNotebooks()).isEmpty());

    // Restoring the notebook does not touch the folder's own mark, so the folder turns up in the
    // trash list again.
    syncWait(repo().restoreNotebook(book));
    EXPECT_EQ(idsOf(syncWait(repo().getNotebooks())), QStringList{book});
    EXPECT_FALSE(deletedAt(u"folders"_s, inner).isNull());
    EXPECT_EQ(syncWait(repo().getTrashedFolders()).size(), 1);
}

TEST_F(TrashTest, TrashedNotebooksAndFoldersListMostRecentlyTrashedFirst)
{
    // The notebook created first gets the later time, while among the folders the one created last
    // does. A list in creation order, or in its reverse, would therefore fail one of the two
    // checks. The third notebook stays live so that its trashed folders are not hidden.
    const QString first = createNotebook(u"First"_s), second = createNotebook(u"Second"_s), live = createNotebook(u"Live"_s);
    const QString older = createFolder(live, u"Older"_s), newer = createFolder(live, u"Newer"_s);
    replicated(u"UPDATE notebooks SET deleted_at = 200 WHERE id = ?1"_s, {first});
    replicated(u"UPDATE notebooks SET deleted_at = 100 WHERE id = ?1"_s, {second});
    replicated(u"UPDATE folders SET deleted_at = 100 WHERE id = ?1"_s, {older});
    replicated(u"UPDATE folders SET deleted_at = 200 WHERE id = ?1"_s, {newer});

    EXPECT_EQ(idsOf(syncWait(repo().getTrashedNotebooks())), (QStringList{first, second}));
    const QList<TrashedFolder> folders = syncWait(repo().getTrashedFolders());
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders.at(0).folder.id, newer);
    EXPECT_EQ(folders.at(1).folder.id, older);
}

// Covers each way a note can end up purged: through its notebook, through a live folder in a
// trashed notebook, through a trashed folder, and by its own mark.
TEST_F(TrashTest, EmptyingPurgesTrashedNotebooksWithTheirLiveFoldersAndNotes)
{
    const QString trashedBook = createNotebook(u"Trashed"_s);
    const QString liveFolder = createFolder(trashedBook, u"Live folder"_s);
    const QString bookNote = note(trashedBook);
    const QString folderNote = note(trashedBook, liveFolder);
    const QString keptBook = createNotebook(u"Kept"_s);
    const QString trashedFolder = createFolder(keptBook, u"Gone"_s);
    const QString keptFolder = createFolder(keptBook, u"Stays"_s);
    const QString inTrashedFolder = note(keptBook, trashedFolder);
    const QString trashedNote = note(keptBook, keptFolder, u"Trashed"_s, 5);
    const QString kept = note(keptBook, keptFolder);
    syncWait(repo().trashFolder(trashedFolder));
    syncWait(repo().trashNotebook(trashedBook));
    // Every note gets a search row under its own rowid before the purge, so the later check can
    // tell removed rows from rows that were never there.
    syncWait(db().crdt().connection().execute(
        u"INSERT INTO notes_fts (rowid, note_id, title, body) SELECT rowid, id, title, '' FROM notes"_s));

    syncWait(repo().emptyTrash());

    // Purged notes, folders and notebooks remain as tombstoned rows, whereas their search rows are
    // really gone.
    for (const QString &id : {bookNote, folderNote, inTrashedFolder, trashedNote})
        EXPECT_EQ(tombstoned(u"notes"_s, id), true);
    EXPECT_EQ(tombstoned(u"notes"_s, kept), false);
    EXPECT_EQ(tombstoned(u"folders"_s, liveFolder), true);
    EXPECT_EQ(tombstoned(u"folders"_s, trashedFolder), true);
    EXPECT_EQ(tombstoned(u"folders"_s, keptFolder), false);
    EXPECT_EQ(tombstoned(u"notebooks"_s, trashedBook), true);
    EXPECT_EQ(tombstoned(u"notebooks"_s, keptBook), false);
    EXPECT_EQ(column(u"SELECT note_id FROM notes_fts"_s), QStringList{kept});
    EXPECT_TRUE(syncWait(repo().getTrashedNotebooks()).isEmpty());
    EXPECT_TRUE(syncWait(repo().getTrashedFolders()).isEmpty());
}

TEST_F(TrashTest, DeletingANotebookPurgesItsNotesInChunksOf400EachOneTransaction)
{
    const QString book = createNotebook(u"Big"_s);
    const QString inner = createFolder(book, u"Inner"_s);
    // 900 notes fill two chunks of 400 and leave a remainder of 100, which covers both full chunks
    // and a short last one.
    const QStringList ids = manyNotes(book, 900);
    replicated(u"UPDATE notes SET folder_id = ?1 WHERE id = ?2"_s, {inner, ids.front()});
    const QString other = createNotebook(u"Other"_s);
    const QString survivor = note(other);
    // One indexed image in each chunk: the first, the middle and the last note.
    QStringList images;
    // The chunks span indexes 0 to 399, 400 to 799 and 800 to 899, so each picks up one image. The
    // 6 stored as bytes is the length of "pixels".
    for (const qsizetype index : {0, 450, 899}) {
        const QString image = AttachmentStore::mintId();
        syncWait(AttachmentStore::write(image, u"png"_s, "pixels"));
        syncWait(db().crdt().connection().execute(
            u"INSERT INTO attachments (id, note_id, ext, bytes, created_at) VALUES (?1, ?2, 'png', 6, 1)"_s,
            {image, ids.at(index)}));
        images.append(image);
    }
    QList<QStringList> reclaimed;
    // Listening starts before the delete, since the events are raised while it runs. The list is
    // declared first and so outlives the subscription whose callback writes to it.
    const auto subscription
        = repo().attachmentsReclaimed().listen([&reclaimed](const QStringList &ids) { reclaimed.append(ids); });

    syncWait(repo().deleteNotebook(book));

    EXPECT_EQ(tombstonesPerClockValue(u"notes"_s), (QList<qint64>{400, 400, 100}));
    EXPECT_EQ(tombstonesPerClockValue(u"note_blocks"_s), (QList<qint64>{400, 400, 100}));
    EXPECT_EQ(tombstonesPerClockValue(u"note_versions"_s), (QList<qint64>{400, 400, 100}));
    // Each chunk's blocks, versions and notes carry one clock value.
    EXPECT_EQ(scalar(u"SELECT COUNT(DISTINCT hlc) FROM (SELECT hlc FROM notes WHERE is_deleted = 1 UNION ALL "
                     "SELECT hlc FROM note_blocks WHERE is_deleted = 1 UNION ALL "
                     "SELECT hlc FROM note_versions WHERE is_deleted = 1)"_s)
                  .toInt(),
              3);
    // One event per chunk, in chunk order, each naming just the image of that chunk.
    EXPECT_EQ(reclaimed, (QList<QStringList>{{images.at(0)}, {images.at(1)}, {images.at(2)}}));
    for (const QString &image : images)
        EXPECT_FALSE(syncWait(AttachmentStore::exists(image, u"png"_s)));
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM attachments"_s).toInt(), 0);
    EXPECT_EQ(tombstoned(u"folders"_s, inner), true);
    EXPECT_EQ(tombstoned(u"notebooks"_s, book), true);
    EXPECT_EQ(tombstoned(u"notes"_s, survivor), false);
}

// The folders form a single chain 1000 levels deep, so the delete has to follow every link to find
// them all, and 1000 splits into 400, 400 and 200.
TEST_F(TrashTest, DeletingAFolderPermanentlyRemovesItsWholeSubtreeInChunksOf400)
{
    const QString book = createNotebook(u"Book"_s);
    const QString root = uuid();
    QStringList subtree{root};
    // Counting starts at 1 because the root is already in the list.
    for (int i = 1; i < 1000; ++i)
        subtree.append(uuid());
    syncWait(db().crdt().transaction(
        [subtree, book](CrdtExecutor &transaction) { return insertChain(transaction, subtree, book); }));
    const QString sibling = createFolder(book, u"Sibling"_s);
    // This note hangs on the deepest folder and is purged only if the walk reaches the end of the
    // chain.
    const QString deepNote = note(book, subtree.back());
    const QString siblingNote = note(book, sibling);

    syncWait(repo().deleteFolderPermanently(root));

    EXPECT_EQ(tombstonesPerClockValue(u"folders"_s), (QList<qint64>{400, 400, 200}));
    EXPECT_EQ(tombstoned(u"notes"_s, deepNote), true);
    EXPECT_EQ(tombstoned(u"folders"_s, sibling), false);
    EXPECT_EQ(tombstoned(u"notes"_s, siblingNote), false);

    // A second call finds no live folder and writes nothing.
    int changes = 0;
    // The listener is attached after the first delete, so it counts only what the second call
    // changes.
    const auto subscription
        = db().crdt().onTablesChanged().listen([&changes](const TablesChangedEvent &) { ++changes; });
    syncWait(repo().deleteFolderPermanently(root));
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace orvane::test
