/*
 * Stores and rearranges notebooks and the folder trees inside them. A folder row names both its
 * notebook and its parent, and a note row names both its notebook and its folder, so moving a
 * folder means updating the folder, its descendants and the notes they hold. The moves therefore
 * load the flat folder list first, work out the subtree in memory, and only then write. Rows carry
 * two marks: is_deleted hides a row from the reads here, while deleted_at means trashed, which the
 * moves still carry along.
 */
#include "core/data/id_chunks.h"
#include "core/data/notes/note_repository.h"
#include "merrow/crdt_executor.h"

#include <QHash>
#include <QSet>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Gap between neighbouring positions: an empty table starts at 1000, and the next row goes 1000
// above the highest.
constexpr double kPositionStep = 1000.0;

// A note counts in its notebook while it is live, not trashed itself, and its own folder (if any)
// is not trashed. `alias` is a fixed table alias of the caller's query, never input.
QString visibleNote(const QString &alias)
{
    // The IS NULL branch is needed because NULL NOT IN (...) is null in SQL once the inner list
    // has a row, which would drop notes without a folder as soon as one folder is trashed. One arg
    // call fills all four places of %1.
    return u"%1.is_deleted = 0 AND %1.deleted_at IS NULL AND (%1.folder_id IS NULL "
           "OR %1.folder_id NOT IN (SELECT id FROM folders WHERE deleted_at IS NOT NULL))"_s.arg(alias);
}

// The columns _folderFrom reads; the two must change together.
const QString kFolderColumns = u"id, notebook_id, parent_id, name, deleted_at"_s;

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// No value becomes a null QVariant; for parent_id that is what _folderFrom reads back as a
// top-level folder.
QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// SQL cannot bind a table name as a parameter, so _nextPosition puts one of these fixed names into
// its text.
QString tableName(PositionedTable table)
{
    switch (table) {
    case PositionedTable::notebooks:
        return u"notebooks"_s;
    case PositionedTable::folders:
        return u"folders"_s;
    case PositionedTable::notes:
        return u"notes"_s;
    }
    Q_UNREACHABLE();
    return {};
}

QList<Folder> foldersFrom(const SqlRows &rows)
{
    QList<Folder> folders;
    folders.reserve(rows.size());
    for (const SqlRow &row : rows)
        folders.append(NoteRepository::_folderFrom(row));
    return folders;
}

// The indexes of a folder list grouped by parent, each group in list order.
struct ParentGroups {
    // These indexes are valid only for the very list that was grouped.
    QList<qsizetype> topLevel;
    // A key may be the id of a parent that is not in the list, for example a trashed one left out
    // by getFolders.
    QHash<QString, QList<qsizetype>> byParent;
};

// For the list A, B (parent A), C (parent A) this gives topLevel {0} and byParent[A] {1, 2}.
ParentGroups groupByParent(const QList<Folder> &folders)
{
    ParentGroups groups;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const Folder &folder = folders.at(i);
        if (folder.parentId)
            groups.byParent[*folder.parentId].append(i);
        else
            groups.topLevel.append(i);
    }
    return groups;
}

// Numbers the notebooks by their place in the list: the first gets 1000, the second 2000. The ids
// are taken by value so the coroutine keeps its own copy across suspensions, while the transaction
// is a reference and must outlive the task.
QCoro::Task<void> writePositions(CrdtExecutor &transaction, QStringList notebookIds)
{
    for (qsizetype i = 0; i < notebookIds.size(); ++i) {
        auto updating = transaction.execute(u"UPDATE notebooks SET position = ?1 WHERE id = ?2"_s,
                                            {double(i + 1) * kPositionStep, notebookIds.at(i)});
        co_await updating;
    }
}

} // namespace

Folder NoteRepository::_folderFrom(const SqlRow &row)
{
    Folder folder;
    folder.id = row.value(u"id"_s).toString();
    folder.notebookId = row.value(u"notebook_id"_s).toString();
    const QVariant parent = row.value(u"parent_id"_s);
    if (!parent.isNull())
        folder.parentId = parent.toString();
    folder.name = row.value(u"name"_s).toString();
    const QVariant deletedAt = row.value(u"deleted_at"_s);
    if (!deletedAt.isNull())
        folder.deletedAt = deletedAt.toLongLong();
    return folder;
}

// Builds the ORDER BY text for getNotebooks. The dateModified key is a subquery that refers to the
// outer table as "notebooks", so it works only in a query that selects from that table without an
// alias.
QString NoteRepository::_notebookOrderBy(NoteSort sort, bool ascending)
{
    QString key;
    switch (sort) {
    case NoteSort::dateCreated:
        key = u"created_at"_s;
        break;
    case NoteSort::dateModified:
        // A notebook without visible notes has a null key: first ascending, last descending.
        key = u"(SELECT MAX(COALESCE(n.updated_at, n.created_at)) FROM notes n "
              "WHERE n.notebook_id = notebooks.id AND %1)"_s.arg(visibleNote(u"n"_s));
        break;
    case NoteSort::title:
        key = u"name COLLATE NOCASE"_s;
        break;
    case NoteSort::manual:
        key = u"position"_s;
        break;
    }
    return key + (ascending ? u" ASC"_s : u" DESC"_s);
}

// The grouping yields no row for a notebook without visible notes, so such a notebook is missing
// from the hash rather than present with 0.
QCoro::Task<QHash<QString, qint64>> NoteRepository::_visibleNoteCounts()
{
    auto counting = m_database.crdt().query(
        u"SELECT n.notebook_id AS notebook_id, COUNT(*) AS count FROM notes n WHERE %1 GROUP BY n.notebook_id"_s.arg(
            visibleNote(u"n"_s)));
    const SqlRows rows = co_await counting;
    QHash<QString, qint64> counts;
    for (const SqlRow &row : rows)
        counts.insert(row.value(u"notebook_id"_s).toString(), row.value(u"count"_s).toLongLong());
    co_return counts;
}

QList<Notebook> NoteRepository::_buildNotebooks(const SqlRows &rows, const QHash<QString, qint64> &counts)
{
    QList<Notebook> notebooks;
    notebooks.reserve(rows.size());
    for (const SqlRow &row : rows) {
        Notebook notebook;
        notebook.id = row.value(u"id"_s).toString();
        notebook.name = row.value(u"name"_s).toString();
        // The default fills in 0 for notebooks that _visibleNoteCounts left out.
        notebook.noteCount = counts.value(notebook.id, 0);
        notebook.position = row.value(u"position"_s).toDouble();
        notebooks.append(notebook);
    }
    return notebooks;
}

QCoro::Task<QList<Notebook>> NoteRepository::getNotebooks(NoteSort sort, bool ascending)
{
    auto reading = m_database.crdt().query(
        u"SELECT id, name, position FROM notebooks WHERE is_deleted = 0 AND deleted_at IS NULL ORDER BY %1"_s.arg(
            _notebookOrderBy(sort, ascending)));
    const SqlRows rows = co_await reading;
    auto counting = _visibleNoteCounts();
    const QHash<QString, qint64> counts = co_await counting;

    co_return _buildNotebooks(rows, counts);
}

// Also finds a trashed notebook, since deleted_at is not tested; none is returned only for an
// unknown or is_deleted id.
QCoro::Task<std::optional<QString>> NoteRepository::getNotebookName(QString notebookId)
{
    auto reading
        = m_database.crdt().query(u"SELECT name FROM notebooks WHERE id = ?1 AND is_deleted = 0"_s, {notebookId});
    const SqlRows rows = co_await reading;
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.front().value(u"name"_s).toString();
}

QCoro::Task<QList<Folder>> NoteRepository::getFolders(QString notebookId)
{
    auto reading = m_database.crdt().query(u"SELECT %1 FROM folders WHERE notebook_id = ?1 AND is_deleted = 0 "
                                           "AND deleted_at IS NULL ORDER BY position ASC"_s.arg(kFolderColumns),
                                           {notebookId});
    const SqlRows rows = co_await reading;
    co_return foldersFrom(rows);
}

// Unlike getFolders this keeps trashed folders, so that a move takes them along with the tree they
// belong to.
QCoro::Task<QList<Folder>> NoteRepository::_allFolders(QString notebookId)
{
    auto reading = m_database.crdt().query(
        u"SELECT %1 FROM folders WHERE notebook_id = ?1 AND is_deleted = 0 ORDER BY position ASC"_s.arg(kFolderColumns),
        {notebookId});
    const SqlRows rows = co_await reading;
    co_return foldersFrom(rows);
}

// Gives the place after the last row: with a highest position of 3000 the result is 4000. The
// maximum spans the whole table, not one notebook, and trashed rows count too.
QCoro::Task<double> NoteRepository::_nextPosition(PositionedTable table)
{
    auto reading = m_database.crdt().query(
        u"SELECT MAX(position) AS position FROM %1 WHERE is_deleted = 0"_s.arg(tableName(table)));
    const SqlRows rows = co_await reading;
    // MAX over no rows still returns one row, holding null, which leads to the starting position
    // of 1000.
    const QVariant highest = rows.isEmpty() ? QVariant() : rows.front().value(u"position"_s);
    co_return highest.isNull() ? kPositionStep : highest.toDouble() + kPositionStep;
}

// Lists the root and its descendants depth first, siblings in list order: R with children A and B,
// and A1 under A, gives R, A, A1, B. The root is in the result even if the list does not contain
// it.
QStringList NoteRepository::_subtreeIds(const QList<Folder> &folders, const QString &rootId)
{
    const auto groups = groupByParent(folders);
    QStringList visited;
    QSet<QString> seen;
    // An explicit stack instead of recursion: a deep replicated tree cannot exhaust the call stack.
    QList<QString> pending{rootId};
    while (!pending.isEmpty()) {
        const QString id = pending.takeLast();
        // Replicated parent links can form a cycle; without this check the loop would never end.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        visited.append(id);
        const QList<qsizetype> children = groups.byParent.value(id);
        // Pushed last to first, because takeLast then hands the children out in list order.
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            pending.append(folders.at(*child).id);
    }
    return visited;
}

// Orders folders so that a parent comes before its children wherever a top-level folder leads to
// them, keeping list order among siblings. No folder is dropped: what the walk cannot reach is
// appended at the end, so the result is as long as the input.
QList<Folder> NoteRepository::_foldersParentsFirst(const QList<Folder> &folders)
{
    const auto groups = groupByParent(folders);
    QList<Folder> ordered;
    ordered.reserve(folders.size());
    QSet<qsizetype> placed;
    QList<qsizetype> pending;
    for (auto i = groups.topLevel.crbegin(); i != groups.topLevel.crend(); ++i)
        pending.append(*i);
    while (!pending.isEmpty()) {
        const qsizetype index = pending.takeLast();
        // Tracked by index, not id: if two entries share an id, their common children are pushed
        // twice but placed once, and both entries survive.
        if (placed.contains(index))
            continue;
        placed.insert(index);
        ordered.append(folders.at(index));
        const QList<qsizetype> children = groups.byParent.value(folders.at(index).id);
        for (auto child = children.crbegin(); child != children.crend(); ++child)
            pending.append(*child);
    }
    // Orphans and folders caught in a parent cycle: no top-level folder leads to them.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (!placed.contains(i))
            ordered.append(folders.at(i));
    }
    return ordered;
}

// Notes keep their folder_id; only the notebook they name is brought in line with their folders.
// Trashed notes are included. The chunk size leaves one parameter free for the notebook id.
QCoro::Task<void> NoteRepository::_rehomeNotesInFolders(QStringList folderIds, QString notebookId)
{
    // One statement per chunk of folders (one statement for any subtree below 400 folders).
    const auto chunks = chunkIds(folderIds, kMaxIdsPerStatement - 1);
    for (const QStringList &chunk : chunks) {
        QStringList placeholders;
        QVariantList arguments{notebookId};
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            // ?1 is the notebook, so folder numbers start at 2: a chunk of three gives "?2, ?3,
            // ?4".
            placeholders.append(u"?%1"_s.arg(i + 2));
            arguments.append(chunk.at(i));
        }
        auto updating = m_database.crdt().execute(
            u"UPDATE notes SET notebook_id = ?1 WHERE is_deleted = 0 AND folder_id IN (%1)"_s.arg(
                placeholders.join(u", "_s)),
            arguments);
        co_await updating;
    }
}

QCoro::Task<QString> NoteRepository::createNotebook(QString name)
{
    const QString id = newUuid();
    auto positioning = _nextPosition(PositionedTable::notebooks);
    const double position = co_await positioning;
    auto inserting
        = m_database.crdt().execute(u"INSERT INTO notebooks (id, name, position, created_at) VALUES (?1, ?2, ?3, ?4)"_s,
                                    {id, name, position, _now()});
    co_await inserting;
    co_return id;
}

QCoro::Task<void> NoteRepository::renameNotebook(QString notebookId, QString name)
{
    auto updating = m_database.crdt().execute(u"UPDATE notebooks SET name = ?1 WHERE id = ?2"_s, {name, notebookId});
    co_await updating;
}

// Rewrites the manual order in one transaction, so either all the new positions are stored or
// none. For the ids b, c, a they become 1000, 2000 and 3000; a notebook not in the list keeps its
// old position.
QCoro::Task<void> NoteRepository::setNotebookOrder(QStringList notebookIds)
{
    if (notebookIds.isEmpty())
        co_return;
    auto writing = m_database.crdt().transaction(
        [notebookIds](CrdtExecutor &transaction) { return writePositions(transaction, notebookIds); });
    co_await writing;
}

QCoro::Task<QString> NoteRepository::createFolder(QString notebookId, QString name, std::optional<QString> parentId)
{
    const QString id = newUuid();
    auto positioning = _nextPosition(PositionedTable::folders);
    const double position = co_await positioning;
    auto inserting = m_database.crdt().execute(
        u"INSERT INTO folders (id, notebook_id, parent_id, name, position) VALUES (?1, ?2, ?3, ?4, ?5)"_s,
        {id, notebookId, nullable(parentId), name, position});
    co_await inserting;
    co_return id;
}

QCoro::Task<void> NoteRepository::renameFolder(QString folderId, QString name)
{
    auto updating = m_database.crdt().execute(u"UPDATE folders SET name = ?1 WHERE id = ?2"_s, {name, folderId});
    co_await updating;
}

// Moves a folder with everything below it, or just changes its parent when the target is the
// notebook it is already in. An unknown folder changes nothing.
QCoro::Task<void> NoteRepository::moveFolder(QString folderId, QString targetNotebookId,
                                             std::optional<QString> parentId)
{
    auto reading
        = m_database.crdt().query(u"SELECT notebook_id FROM folders WHERE id = ?1 AND is_deleted = 0"_s, {folderId});
    const SqlRows rows = co_await reading;
    if (rows.isEmpty())
        co_return;
    // The subtree must be read before the first update, since _allFolders selects by notebook and
    // would miss folders that have already moved.
    auto listing = _allFolders(rows.front().value(u"notebook_id"_s).toString());
    const QList<Folder> folders = co_await listing;
    const QStringList subtree = _subtreeIds(folders, folderId);

    for (const QString &id : subtree) {
        auto moving
            = m_database.crdt().execute(u"UPDATE folders SET notebook_id = ?1 WHERE id = ?2"_s, {targetNotebookId, id});
        co_await moving;
    }
    // Only the moved folder gets a new parent; its descendants still hang from the same ids.
    // Without a parentId it becomes a top-level folder of the target.
    auto reparenting = m_database.crdt().execute(u"UPDATE folders SET parent_id = ?1 WHERE id = ?2"_s,
                                                 {nullable(parentId), folderId});
    co_await reparenting;
    auto rehoming = _rehomeNotesInFolders(subtree, targetNotebookId);
    co_await rehoming;
}

// Turns a notebook into a folder of the same name in the target and moves its folders and notes
// there. Nothing happens if the notebook is not found.
QCoro::Task<void> NoteRepository::moveNotebookIntoFolder(QString notebookId, QString targetNotebookId,
                                                         std::optional<QString> parentFolderId)
{
    auto naming = getNotebookName(notebookId);
    const std::optional<QString> name = co_await naming;
    if (!name)
        co_return;
    auto creating = createFolder(targetNotebookId, *name, parentFolderId);
    const QString newFolderId = co_await creating;

    auto listing = _allFolders(notebookId);
    const QList<Folder> folders = co_await listing;
    for (const Folder &folder : folders) {
        auto moving = m_database.crdt().execute(u"UPDATE folders SET notebook_id = ?1 WHERE id = ?2"_s,
                                                {targetNotebookId, folder.id});
        co_await moving;
        // Top-level folders go under the new folder; nested ones keep their parent, whose id has
        // not changed.
        if (!folder.parentId) {
            auto reparenting = m_database.crdt().execute(u"UPDATE folders SET parent_id = ?1 WHERE id = ?2"_s,
                                                         {newFolderId, folder.id});
            co_await reparenting;
        }
    }

    // Must run before the next update: that one changes the notebook of all remaining notes, after
    // which notes without a folder could no longer be found by the old notebook id.
    auto movingTopNotes = m_database.crdt().execute(u"UPDATE notes SET notebook_id = ?1, folder_id = ?2 "
                                                    "WHERE notebook_id = ?3 AND folder_id IS NULL AND is_deleted = 0"_s,
                                                    {targetNotebookId, newFolderId, notebookId});
    co_await movingTopNotes;
    // What remains are notes inside folders; they keep their folder_id, as those folders moved as
    // well.
    auto movingOtherNotes
        = m_database.crdt().execute(u"UPDATE notes SET notebook_id = ?1 WHERE notebook_id = ?2 AND is_deleted = 0"_s,
                                    {targetNotebookId, notebookId});
    co_await movingOtherNotes;

    // Trashed last, once its folders and notes name the target notebook.
    auto trashing = trashNotebook(notebookId);
    co_await trashing;
}

// Makes a new notebook from a folder's name and contents, then deletes the folder. With child A,
// and A1 below A, the new notebook has A at top level and A1 still under A. The result is the new
// notebook's id, or a null string for an unknown folder.
QCoro::Task<QString> NoteRepository::convertFolderToNotebook(QString folderId)
{
    auto reading = m_database.crdt().query(u"SELECT notebook_id, name FROM folders WHERE id = ?1 AND is_deleted = 0"_s,
                                           {folderId});
    const SqlRows rows = co_await reading;
    if (rows.isEmpty())
        co_return QString();
    const QString oldNotebookId = rows.front().value(u"notebook_id"_s).toString();
    auto creating = createNotebook(rows.front().value(u"name"_s).toString());
    const QString notebookId = co_await creating;

    auto listing = _allFolders(oldNotebookId);
    const QList<Folder> folders = co_await listing;
    const QStringList subtree = _subtreeIds(folders, folderId);
    for (const QString &id : subtree) {
        // The folder itself is not moved, as its row is deleted at the end.
        if (id == folderId)
            continue;
        auto moving
            = m_database.crdt().execute(u"UPDATE folders SET notebook_id = ?1 WHERE id = ?2"_s, {notebookId, id});
        co_await moving;
    }
    for (const Folder &folder : folders) {
        // An empty optional differs from any id, so top-level folders are skipped here too and
        // only direct children are lifted.
        if (folder.parentId != folderId)
            continue;
        auto lifting = m_database.crdt().execute(u"UPDATE folders SET parent_id = NULL WHERE id = ?1"_s, {folder.id});
        co_await lifting;
    }

    // Runs while the folder's own notes still point to it. Clearing folder_id first would hide
    // them from this update and leave them in the old notebook.
    auto rehoming = _rehomeNotesInFolders(subtree, notebookId);
    co_await rehoming;
    auto surfacing = m_database.crdt().execute(
        u"UPDATE notes SET folder_id = NULL WHERE folder_id = ?1 AND is_deleted = 0"_s, {folderId});
    co_await surfacing;
    auto deleting = m_database.crdt().execute(u"DELETE FROM folders WHERE id = ?1"_s, {folderId});
    co_await deleting;
    co_return notebookId;
}

} // namespace orvane
