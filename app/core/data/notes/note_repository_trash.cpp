/*
 * Moves notebooks and folders to the trash and back, lists what is there, and deletes for good.
 * Trashing only sets deleted_at, so it can be undone; permanent deletion runs DELETE through the
 * CRDT layer, and the queries skip rows marked is_deleted. Trashing a notebook marks its own row
 * alone, while trashing a folder marks its subtree. Each permanent path gathers note ids first,
 * purges those notes, and then removes the folders and notebooks that held them. Long id lists are
 * cut into chunks so that one statement binds a limited number of values.
 */
#include "core/data/id_chunks.h"
#include "core/data/notes/note_repository.h"
#include "merrow/crdt_executor.h"
#include "platform/db/db_connection.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

QVariantList idArguments(const QStringList &ids)
{
    return QVariantList(ids.cbegin(), ids.cend());
}

QStringList idsOf(const SqlRows &rows)
{
    QStringList ids;
    ids.reserve(rows.size());
    for (const SqlRow &row : rows)
        ids.append(row.value(u"id"_s).toString());
    return ids;
}

// Appends the ids that are not in the list yet, keeping first-seen order.
void addDistinct(QStringList &ids, QSet<QString> &seen, const QStringList &more)
{
    for (const QString &id : more) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
}

// The tombstones of one chunk of notes, under the transaction's one clock value.
QCoro::Task<void> tombstoneNotes(CrdtExecutor &transaction, QStringList noteIds)
{
    const QString placeholders = numberedPlaceholders(noteIds.size());
    const QVariantList arguments = idArguments(noteIds);
    // Blocks and versions go before the notes they belong to, and the shared transaction keeps a
    // note from being deleted without them.
    auto blocks = transaction.execute(u"DELETE FROM note_blocks WHERE note_id IN (%1)"_s.arg(placeholders), arguments);
    co_await blocks;
    auto versions
        = transaction.execute(u"DELETE FROM note_versions WHERE note_id IN (%1)"_s.arg(placeholders), arguments);
    co_await versions;
    auto notes = transaction.execute(u"DELETE FROM notes WHERE id IN (%1)"_s.arg(placeholders), arguments);
    co_await notes;
}

} // namespace

// Leaves the folders and notes inside as they are. A note that was trashed on its own beforehand
// therefore stays in the trash after restoreNotebook.
QCoro::Task<void> NoteRepository::trashNotebook(QString notebookId)
{
    auto updating
        = m_database.crdt().execute(u"UPDATE notebooks SET deleted_at = ?1 WHERE id = ?2"_s, {_now(), notebookId});
    co_await updating;
}

QCoro::Task<void> NoteRepository::restoreNotebook(QString notebookId)
{
    auto updating = m_database.crdt().execute(u"UPDATE notebooks SET deleted_at = NULL WHERE id = ?1"_s, {notebookId});
    co_await updating;
}

// Looks up the folder's notebook, then walks that notebook's folder list with _subtreeIds. An
// unknown or deleted folder gives an empty list, which deleteFolderPermanently takes as nothing to
// do.
QCoro::Task<QStringList> NoteRepository::_folderSubtree(QString folderId, bool includeTrashed)
{
    auto reading
        = m_database.crdt().query(u"SELECT notebook_id FROM folders WHERE id = ?1 AND is_deleted = 0"_s, {folderId});
    const SqlRows rows = co_await reading;
    if (rows.isEmpty())
        co_return QStringList();
    const QString notebookId = rows.front().value(u"notebook_id"_s).toString();
    QList<Folder> folders;
    if (includeTrashed) {
        auto listing = _allFolders(notebookId);
        folders = co_await listing;
    } else {
        auto listing = getFolders(notebookId);
        folders = co_await listing;
    }
    co_return _subtreeIds(folders, folderId);
}

QCoro::Task<void> NoteRepository::_setFoldersDeletedAt(QStringList folderIds, std::optional<qint64> time)
{
    const auto chunks = chunkIds(folderIds);
    for (const QStringList &chunk : chunks) {
        const QString placeholders = numberedPlaceholders(chunk.size());
        QVariantList arguments = idArguments(chunk);
        QString sql;
        if (time) {
            // The time takes the number after the ids: with 3 ids they are ?1 to ?3 and the time
            // is ?4, which matches its place at the end of arguments.
            sql = u"UPDATE folders SET deleted_at = ?%1 WHERE id IN (%2)"_s.arg(chunk.size() + 1).arg(placeholders);
            arguments.append(*time);
        } else {
            sql = u"UPDATE folders SET deleted_at = NULL WHERE id IN (%1)"_s.arg(placeholders);
        }
        auto updating = m_database.crdt().execute(sql, arguments);
        co_await updating;
    }
}

// Walks the list without trashed folders, so a subfolder already in the trash keeps its earlier
// deleted_at. The notes are not touched.
QCoro::Task<void> NoteRepository::trashFolder(QString folderId)
{
    auto walking = _folderSubtree(folderId, false);
    const QStringList subtree = co_await walking;
    auto marking = _setFoldersDeletedAt(subtree, _now());
    co_await marking;
}

// The walk must include trashed folders here, since the folder itself is one. Everything below it
// is cleared too, including subfolders that were trashed separately.
QCoro::Task<void> NoteRepository::restoreFolder(QString folderId)
{
    auto walking = _folderSubtree(folderId, true);
    const QStringList subtree = co_await walking;
    auto clearing = _setFoldersDeletedAt(subtree, std::nullopt);
    co_await clearing;
}

QCoro::Task<QList<Notebook>> NoteRepository::getTrashedNotebooks()
{
    auto reading = m_database.crdt().query(
        u"SELECT id, name FROM notebooks WHERE is_deleted = 0 AND deleted_at IS NOT NULL ORDER BY deleted_at DESC"_s);
    const SqlRows rows = co_await reading;
    auto counting = _visibleNoteCounts();
    const QHash<QString, qint64> counts = co_await counting;

    co_return _buildNotebooks(rows, counts);
}

// A folder A trashed together with its child B gives one entry for A, whose count includes B's
// notes but not notes trashed on their own. The separate test for a NULL parent is needed because
// NULL NOT IN a non-empty list is not true in SQL, which would hide top-level folders.
QCoro::Task<QList<TrashedFolder>> NoteRepository::getTrashedFolders()
{
    // Tops of trashed subtrees only: folders trashed with their parent, or inside a trashed
    // notebook, come back with it.
    auto reading = m_database.crdt().query(
        u"SELECT f.id, f.notebook_id, f.parent_id, f.name, f.deleted_at FROM folders f "
        "WHERE f.is_deleted = 0 AND f.deleted_at IS NOT NULL "
        "AND f.notebook_id NOT IN (SELECT id FROM notebooks WHERE deleted_at IS NOT NULL) "
        "AND (f.parent_id IS NULL OR f.parent_id NOT IN (SELECT id FROM folders WHERE deleted_at IS NOT NULL)) "
        "ORDER BY f.deleted_at DESC"_s);
    const SqlRows rows = co_await reading;

    // Caches each notebook's folder list, so several trashed folders of one notebook cost a single
    // read.
    QHash<QString, QList<Folder>> foldersByNotebook;
    QList<TrashedFolder> trashed;
    trashed.reserve(rows.size());
    for (const SqlRow &row : rows) {
        TrashedFolder entry;
        entry.folder = _folderFrom(row);
        if (!foldersByNotebook.contains(entry.folder.notebookId)) {
            auto listing = _allFolders(entry.folder.notebookId);
            const QList<Folder> folders = co_await listing;
            foldersByNotebook.insert(entry.folder.notebookId, folders);
        }
        const QStringList subtree = _subtreeIds(foldersByNotebook.value(entry.folder.notebookId), entry.folder.id);
        for (const QStringList &chunk : chunkIds(subtree)) {
            auto counting = m_database.crdt().query(
                u"SELECT COUNT(*) AS count FROM notes WHERE is_deleted = 0 AND deleted_at IS NULL "
                "AND folder_id IN (%1)"_s.arg(numberedPlaceholders(chunk.size())),
                idArguments(chunk));
            const SqlRows counted = co_await counting;
            entry.noteCount += counted.isEmpty() ? 0 : counted.front().value(u"count"_s).toLongLong();
        }
        trashed.append(entry);
    }
    co_return trashed;
}

// Removes notes for good, one chunk at a time, with their index rows, blocks, versions and
// attachments. Only the tombstones share a transaction; the other steps run on their own, and
// their order matters because some need rows that a later step deletes.
QCoro::Task<void> NoteRepository::_purgeNotes(QStringList noteIds)
{
    const auto chunks = chunkIds(noteIds);
    for (const QStringList &chunk : chunks) {
        const QString placeholders = numberedPlaceholders(chunk.size());
        const QVariantList arguments = idArguments(chunk);

        // Read while the notes and blocks are still there, because the list is needed after they
        // are gone.
        auto readingAttachments = _attachmentsForNotes(chunk);
        const QList<AttachmentRow> attachments = co_await readingAttachments;
        // The subquery takes the rowids from notes, so the index rows have to go before the notes
        // do.
        auto unindexing = m_database.crdt().connection().execute(
            u"DELETE FROM notes_fts WHERE rowid IN (SELECT rowid FROM notes WHERE id IN (%1))"_s.arg(placeholders),
            arguments);
        co_await unindexing;
        // The lambda copies the chunk, and tombstoneNotes takes it by value, so the task owns its
        // ids however long the lambda lives.
        auto tombstoning = m_database.crdt().transaction(
            [chunk](CrdtExecutor &transaction) { return tombstoneNotes(transaction, chunk); });
        co_await tombstoning;
        auto forgetting = _forgetAttachments(attachments);
        co_await forgetting;
    }
}

// Collects every undeleted note, trashed or not. The notebook row goes last, so a run that stops
// partway leaves it in place and can be repeated.
QCoro::Task<void> NoteRepository::deleteNotebook(QString notebookId)
{
    auto collecting
        = m_database.crdt().query(u"SELECT id FROM notes WHERE notebook_id = ?1 AND is_deleted = 0"_s, {notebookId});
    const SqlRows notes = co_await collecting;
    auto purging = _purgeNotes(idsOf(notes));
    co_await purging;
    auto deletingFolders = m_database.crdt().execute(u"DELETE FROM folders WHERE notebook_id = ?1"_s, {notebookId});
    co_await deletingFolders;
    auto deletingNotebook = m_database.crdt().execute(u"DELETE FROM notebooks WHERE id = ?1"_s, {notebookId});
    co_await deletingNotebook;
}

QCoro::Task<void> NoteRepository::deleteFolderPermanently(QString folderId)
{
    auto walking = _folderSubtree(folderId, true);
    const QStringList subtree = co_await walking;
    if (subtree.isEmpty())
        co_return;
    const auto chunks = chunkIds(subtree);

    QStringList noteIds;
    for (const QStringList &chunk : chunks) {
        auto collecting
            = m_database.crdt().query(u"SELECT id FROM notes WHERE is_deleted = 0 AND folder_id IN (%1)"_s.arg(
                                          numberedPlaceholders(chunk.size())),
                                      idArguments(chunk));
        const SqlRows notes = co_await collecting;
        noteIds.append(idsOf(notes));
    }
    // Notes go first: once the folders were gone, a repeated call would find no subtree and could
    // not reach notes left behind.
    auto purging = _purgeNotes(noteIds);
    co_await purging;

    for (const QStringList &chunk : chunks) {
        auto deleting = m_database.crdt().execute(
            u"DELETE FROM folders WHERE id IN (%1)"_s.arg(numberedPlaceholders(chunk.size())), idArguments(chunk));
        co_await deleting;
    }
}

// Gathers everything before deleting anything. A note can be reached by its own deleted_at, its
// notebook or its folder; one trashed by itself inside a trashed folder is found by both the first
// and the last note query but purged once. Deleting folders early would break the folder query,
// which finds notes through the folder's deleted_at.
QCoro::Task<void> NoteRepository::emptyTrash()
{
    QStringList noteIds;
    QSet<QString> seen;

    auto trashedNotes
        = m_database.crdt().query(u"SELECT id FROM notes WHERE is_deleted = 0 AND deleted_at IS NOT NULL"_s);
    const SqlRows trashedNoteRows = co_await trashedNotes;
    addDistinct(noteIds, seen, idsOf(trashedNoteRows));

    auto listingNotebooks = getTrashedNotebooks();
    const QList<Notebook> notebooks = co_await listingNotebooks;
    QStringList notebookIds;
    for (const Notebook &notebook : notebooks) {
        notebookIds.append(notebook.id);
        auto notebookNotes = m_database.crdt().query(
            u"SELECT id FROM notes WHERE notebook_id = ?1 AND is_deleted = 0"_s, {notebook.id});
        const SqlRows notebookNoteRows = co_await notebookNotes;
        addDistinct(noteIds, seen, idsOf(notebookNoteRows));
    }

    auto folderNotes
        = m_database.crdt().query(u"SELECT id FROM notes WHERE is_deleted = 0 "
                                  "AND folder_id IN (SELECT id FROM folders WHERE deleted_at IS NOT NULL)"_s);
    const SqlRows folderNoteRows = co_await folderNotes;
    addDistinct(noteIds, seen, idsOf(folderNoteRows));

    // Subfolders trashed with their parent carry their own deleted_at, so this list has them
    // without a subtree walk.
    auto trashedFolders
        = m_database.crdt().query(u"SELECT id FROM folders WHERE is_deleted = 0 AND deleted_at IS NOT NULL"_s);
    const SqlRows trashedFolderRows = co_await trashedFolders;
    const QStringList folderIds = idsOf(trashedFolderRows);

    auto purging = _purgeNotes(noteIds);
    co_await purging;
    for (const QStringList &chunk : chunkIds(folderIds)) {
        auto deleting = m_database.crdt().execute(
            u"DELETE FROM folders WHERE id IN (%1)"_s.arg(numberedPlaceholders(chunk.size())), idArguments(chunk));
        co_await deleting;
    }

    // The trashed notebooks' own folders go too, trashed or not.
    for (const QStringList &chunk : chunkIds(notebookIds)) {
        // The notes in these folders were collected by notebook_id above and are already purged
        // when the folders go.
        const QString placeholders = numberedPlaceholders(chunk.size());
        auto deletingFolders = m_database.crdt().execute(
            u"DELETE FROM folders WHERE notebook_id IN (%1)"_s.arg(placeholders), idArguments(chunk));
        co_await deletingFolders;
        auto deletingNotebooks = m_database.crdt().execute(
            u"DELETE FROM notebooks WHERE id IN (%1)"_s.arg(placeholders), idArguments(chunk));
        co_await deletingNotebooks;
    }
}

} // namespace orvane
