/*
 * Settles what becomes of local notebooks when an account's notebooks join them: merge those with
 * equal names, keep both under different names, or trash or remove the local ones. For merging and
 * renaming, a notebook whose id is not in the passed list counts as the account's. A merge maps
 * source folders to target folders, moves the visible notes, then the trashed folders and
 * remaining notes, and only after that is the source notebook deleted. A full reset of the local
 * tables is here as well.
 */
#include "core/data/id_chunks.h"
#include "core/data/notes/note_repository.h"
#include "platform/db/db_connection.h"
#include "platform/text/trim.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

QStringList distinct(const QStringList &ids)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            result.append(id);
        }
    }
    return result;
}

// Identifies a folder by its parent's id and its normalized name: Work under parent p1 gives "p1
// work", and at the top level " work". The parent id must be one from the target notebook, or a
// lookup in the index finds nothing.
QString folderKey(const std::optional<QString> &parentId, const QString &name)
{
    return parentId.value_or(QString()) + u' ' + NoteRepository::_nameKey(name);
}

// Where a container of the source lands in the target: none stays none, a mapped folder goes to
// its counterpart, and an unmapped one (trashed, moving along) keeps its id.
std::optional<QString> mappedOrKept(const std::optional<QString> &folderId, const QHash<QString, QString> &mapped)
{
    if (!folderId)
        return std::nullopt;
    const auto found = mapped.constFind(*folderId);
    return found != mapped.cend() ? *found : *folderId;
}

QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// The local tables first, then the replicated ones children before parents.
const QStringList kResetTables = {u"notes_fts"_s, u"attachments"_s, u"note_versions"_s, u"note_blocks"_s,
                                  u"notes"_s,     u"folders"_s,     u"notebooks"_s};

} // namespace

// Defines when two names count as equal: outer whitespace and case are ignored, so "Work" and
// "work " share the key "work".
QString NoteRepository::_nameKey(const QString &name)
{
    return trimWs(name).toLower();
}

QCoro::Task<void> NoteRepository::autoMergeOnSignIn(QStringList localNotebookIds)
{
    const QSet<QString> local(localNotebookIds.cbegin(), localNotebookIds.cend());
    auto listing = getNotebooks();
    const QList<Notebook> notebooks = co_await listing;

    QList<QStringList> groups;
    QHash<QString, qsizetype> groupOfKey;
    for (const Notebook &notebook : notebooks) {
        const QString key = _nameKey(notebook.name);
        const auto found = groupOfKey.constFind(key);
        if (found != groupOfKey.cend()) {
            groups[*found].append(notebook.id);
        } else {
            groupOfKey.insert(key, groups.size());
            groups.append(QStringList{notebook.id});
        }
    }

    // With a local L1 named Work and an account notebook A1 named work, the group is L1, A1; A1
    // becomes the target, and L1 is merged into it and deleted. When the whole group is local, the
    // first one listed stays the target.
    for (const QStringList &group : groups) {
        if (group.size() < 2)
            continue;
        // The account's notebook wins, so that other devices of the account keep their ids.
        QString target = group.front();
        for (const QString &id : group) {
            if (!local.contains(id)) {
                target = id;
                break;
            }
        }
        for (const QString &id : group) {
            if (id == target)
                continue;
            auto merging = _mergeNotebookInto(id, target);
            co_await merging;
            // deleteNotebook purges whatever notes and folders still belong to the notebook, so
            // the merge has to be complete before it.
            auto deleting = deleteNotebook(id);
            co_await deleting;
        }
    }
}

QCoro::Task<void> NoteRepository::_mergeNotebookInto(QString sourceNotebookId, QString targetNotebookId)
{
    auto listingTarget = getFolders(targetNotebookId);
    const QList<Folder> targetFolders = co_await listingTarget;
    QHash<QString, QString> index;
    for (const Folder &folder : targetFolders)
        index.insert(folderKey(folder.parentId, folder.name), folder.id);

    auto listingSource = getFolders(sourceNotebookId);
    const QList<Folder> sourceFolders = co_await listingSource;
    const QList<Folder> parentsFirst = _foldersParentsFirst(sourceFolders);
    QHash<QString, QString> mapped;
    // Parents come first so that a child finds its parent's counterpart in mapped. A folder whose
    // parent has none is placed at the top level.
    for (const Folder &folder : parentsFirst) {
        std::optional<QString> parent;
        if (folder.parentId && mapped.contains(*folder.parentId))
            parent = mapped.value(*folder.parentId);
        const QString key = folderKey(parent, folder.name);
        const auto found = index.constFind(key);
        if (found != index.cend()) {
            mapped.insert(folder.id, *found);
            continue;
        }
        auto creating = createFolder(targetNotebookId, folder.name, parent);
        const QString created = co_await creating;
        // A created folder joins the index too, so a second source folder with the same parent and
        // name reuses it instead of making another.
        index.insert(key, created);
        mapped.insert(folder.id, created);
    }

    auto listingNotes = getNotesInNotebook(sourceNotebookId);
    const QList<Note> notes = co_await listingNotes;
    for (const Note &note : notes) {
        std::optional<QString> folder;
        if (note.folderId && mapped.contains(*note.folderId))
            folder = mapped.value(*note.folderId);
        auto looking = _noteIdWithTitle(targetNotebookId, folder, note.title);
        const std::optional<QString> clash = co_await looking;
        // If the matching target folder already holds a note titled Plan, that one becomes "Plan
        // (Synced)" and the incoming one "Plan (Local)" before it is moved.
        if (clash && *clash != note.id) {
            auto markingSynced = _suffixTitle(*clash, u"(Synced)"_s);
            co_await markingSynced;
            auto markingLocal = _suffixTitle(note.id, u"(Local)"_s);
            co_await markingLocal;
        }
        auto moving = moveNote(note.id, targetNotebookId, folder);
        co_await moving;
    }

    auto listingAll = _allFolders(sourceNotebookId);
    const QList<Folder> allFolders = co_await listingAll;
    // Only trashed folders are moved as rows, and they keep their id and their deleted_at. The
    // others are left for the deletion of the source notebook.
    for (const Folder &folder : allFolders) {
        if (!folder.deletedAt)
            continue;
        auto moving = m_database.crdt().execute(u"UPDATE folders SET notebook_id = ?1, parent_id = ?2 WHERE id = ?3"_s,
                                                {targetNotebookId, nullable(mappedOrKept(folder.parentId, mapped)),
                                                 folder.id});
        co_await moving;
    }

    // Trashed notes, and notes in trashed folders, which the visible list left out.
    auto remaining = m_database.crdt().query(
        u"SELECT id, folder_id FROM notes WHERE notebook_id = ?1 AND is_deleted = 0"_s, {sourceNotebookId});
    const SqlRows rows = co_await remaining;
    for (const SqlRow &row : rows) {
        const QVariant folderId = row.value(u"folder_id"_s);
        // A note in a trashed folder keeps its folder id, which still fits because that folder was
        // moved to the target above.
        const std::optional<QString> folder
            = folderId.isNull() ? std::nullopt : mappedOrKept(folderId.toString(), mapped);
        auto moving = moveNote(row.value(u"id"_s).toString(), targetNotebookId, folder);
        co_await moving;
    }
}

QCoro::Task<void> NoteRepository::_suffixTitle(QString noteId, QString suffix)
{
    auto reading = getNote(noteId);
    const std::optional<Note> note = co_await reading;
    // A title that already ends with the suffix is left alone, so repeated merges do not pile up
    // endings like "(Local) (Local)".
    if (!note || note->title.endsWith(suffix))
        co_return;
    NoteUpdate changes;
    changes.title = note->title + u' ' + suffix;
    auto updating = updateNote(noteId, changes);
    co_await updating;
}

// Compares the title as it stands, without the normalizing that _nameKey does for folders. Trashed
// notes are not considered, and which of several equal titles is returned is not defined.
QCoro::Task<std::optional<QString>> NoteRepository::_noteIdWithTitle(QString notebookId,
                                                                     std::optional<QString> folderId, QString title)
{
    const QString base = u"SELECT id FROM notes WHERE notebook_id = ?1 AND is_deleted = 0 AND deleted_at IS NULL "
                         "AND title = ?2 AND "_s;
    SqlRows rows;
    // SQL's equality is never true for NULL, so the top level needs its own IS NULL query.
    if (folderId) {
        auto reading
            = m_database.crdt().query(base + u"folder_id = ?3 LIMIT 1"_s, {notebookId, title, *folderId});
        rows = co_await reading;
    } else {
        auto reading = m_database.crdt().query(base + u"folder_id IS NULL LIMIT 1"_s, {notebookId, title});
        rows = co_await reading;
    }
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.front().value(u"id"_s).toString();
}

QCoro::Task<void> NoteRepository::keepSyncedSeparate(QStringList localNotebookIds)
{
    const QSet<QString> local(localNotebookIds.cbegin(), localNotebookIds.cend());
    auto listing = getNotebooks();
    const QList<Notebook> notebooks = co_await listing;

    // The local names are gathered in full first, because an account notebook may be listed before
    // the local one it clashes with.
    QSet<QString> localKeys;
    for (const Notebook &notebook : notebooks) {
        if (local.contains(notebook.id))
            localKeys.insert(_nameKey(notebook.name));
    }
    for (const Notebook &notebook : notebooks) {
        if (local.contains(notebook.id) || !localKeys.contains(_nameKey(notebook.name)))
            continue;
        auto renaming = renameNotebook(notebook.id, notebook.name + u" (Synced)"_s);
        co_await renaming;
    }
}

// Trashes rather than deletes: only deleted_at is set, so restoreNotebook can bring the notebooks
// back.
QCoro::Task<void> NoteRepository::discardLocalNotes(QStringList localNotebookIds)
{
    const QStringList ids = distinct(localNotebookIds);
    for (const QString &id : ids) {
        auto trashing = trashNotebook(id);
        co_await trashing;
    }
}

// Trashed notes count as well, since only is_deleted is tested. The ids go in chunks to limit the
// placeholders per statement, and the first chunk with a note ends the search.
QCoro::Task<bool> NoteRepository::hasNotesInNotebooks(QStringList notebookIds)
{
    const auto chunks = chunkIds(distinct(notebookIds));
    for (const QStringList &chunk : chunks) {
        auto counting = m_database.crdt().query(
            u"SELECT COUNT(*) FROM notes WHERE is_deleted = 0 AND notebook_id IN (%1)"_s.arg(
                numberedPlaceholders(chunk.size())),
            QVariantList(chunk.cbegin(), chunk.cend()));
        const SqlRows rows = co_await counting;
        if (!rows.isEmpty() && rows.front().valueAt(0).toLongLong() > 0)
            co_return true;
    }
    co_return false;
}

QCoro::Task<void> NoteRepository::removeNotebooks(QStringList notebookIds)
{
    const QStringList ids = distinct(notebookIds);
    for (const QString &id : ids) {
        auto deleting = deleteNotebook(id);
        co_await deleting;
    }
}

QCoro::Task<void> NoteRepository::resetToDefaultState()
{
    // The rows are deleted on the plain connection, past the CRDT executor that the permanent
    // deletes of notes, folders and notebooks otherwise go through.
    DbConnection &plain = m_database.crdt().connection();
    for (const QString &table : kResetTables) {
        // The table names are this file's own constants.
        auto deleting = plain.execute(u"DELETE FROM "_s + table);
        co_await deleting;
    }
    // Has to follow the last table's deletion, or the seeded data would be wiped again.
    auto seeding = ensureSeeded();
    co_await seeding;
}

} // namespace orvane
