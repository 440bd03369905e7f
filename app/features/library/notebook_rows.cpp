/*
 * Turns flat lists of notes and folders into the rows of one level, working only on its arguments.
 * NotebookLevel::holds decides which notes belong, the parent id which folders, and both row
 * builders put the folder rows first. A reorder run takes its first ids from reorderSeed;
 * manualRows turns the run's ids back into rows, and isEditingLevel tells by the level's key
 * whether the run belongs here.
 */
#include "features/library/notebook_rows.h"

#include "features/notes/providers/note_read_providers.h"

#include <QSet>

#include <algorithm>

namespace orvane {

bool NotebookLevel::isAll() const
{
    return notebookId == allNotebooksId();
}

QString NotebookLevel::key() const
{
    return notebookId + QLatin1Char('/') + folderId.value_or(QStringLiteral("null"));
}

bool NotebookLevel::holds(const Note &note) const
{
    // Two empty folder ids compare equal, so notes without a folder lie on the top level. The
    // notebook id is not compared: the list passed in must hold this notebook's notes only.
    return isAll() || note.folderId == folderId;
}

qint64 folderNoteCount(const QString &folderId, const QList<Note> &notes, const QList<Folder> &folders)
{
    QSet<QString> subtree{folderId};
    // Passes until nothing is added: folders may be listed before their parents.
    bool grew = true;
    while (grew) {
        grew = false;
        for (const Folder &folder : folders) {
            // For folder a, with c (in b) listed before b (in a), the first pass adds b, the
            // second c, the third nothing, and the loop ends. The last test keeps a known folder
            // from setting grew again, so even a ring of parents ends.
            if (folder.parentId && subtree.contains(*folder.parentId) && !subtree.contains(folder.id)) {
                subtree.insert(folder.id);
                grew = true;
            }
        }
    }
    return std::count_if(notes.cbegin(), notes.cend(),
                         [&subtree](const Note &note) { return note.folderId && subtree.contains(*note.folderId); });
}

QList<Folder> levelFolders(const NotebookLevel &level, const QList<Folder> &folders)
{
    QList<Folder> result;
    // A level without a folder id matches the top-level folders, so "all" has to leave before the
    // loop.
    if (level.isAll())
        return result;
    for (const Folder &folder : folders) {
        if (folder.parentId == level.folderId)
            result.append(folder);
    }
    return result;
}

QList<Note> levelNotes(const NotebookLevel &level, const QList<Note> &notes)
{
    QList<Note> result;
    for (const Note &note : notes) {
        if (level.holds(note))
            result.append(note);
    }
    return result;
}

namespace {

QList<NotebookRow> folderRows(const NotebookLevel &level, const QList<Note> &notes, const QList<Folder> &folders)
{
    QList<NotebookRow> rows;
    for (const Folder &folder : levelFolders(level, folders))
        rows.append({.kind = NotebookRow::Kind::folder,
                     .folder = folder,
                     .noteCount = folderNoteCount(folder.id, notes, folders)});
    return rows;
}

} // namespace

QList<NotebookRow> notebookRows(const NotebookLevel &level, const QList<Note> &notes, const QList<Folder> &folders)
{
    QList<NotebookRow> rows = folderRows(level, notes, folders);
    for (const Note &note : levelNotes(level, notes))
        rows.append({.kind = NotebookRow::Kind::note, .note = note});
    return rows;
}

QList<NotebookRow> manualRows(const NotebookLevel &level, const QList<Note> &notes, const QList<Folder> &folders,
                              const QStringList &runIds)
{
    QList<NotebookRow> rows = folderRows(level, notes, folders);
    const QList<Note> onLevel = levelNotes(level, notes);
    // The run's ids lead, so a note on the level that is not among them gets no row.
    for (const QString &id : runIds) {
        const auto found = std::find_if(onLevel.cbegin(), onLevel.cend(), [&id](const Note &n) { return n.id == id; });
        if (found != onLevel.cend())
            rows.append({.kind = NotebookRow::Kind::note, .note = *found});
    }
    return rows;
}

bool isEditingLevel(const NotebookLevel &level, const ManualEditState &state)
{
    return state.active && !level.isAll() && state.scope == level.key();
}

QStringList reorderSeed(const NotebookLevel &level, const QList<Note> &notes)
{
    QList<Note> onLevel = levelNotes(level, notes);
    // Stable, so notes with equal positions keep their list order: a at 2, b at 1 and c at 1 give
    // b, c, a.
    std::stable_sort(onLevel.begin(), onLevel.end(),
                     [](const Note &a, const Note &b) { return a.position < b.position; });
    QStringList ids;
    for (const Note &note : onLevel)
        ids.append(note.id);
    return ids;
}

QStringList siblingIds(const NotebookLevel &level, const QList<Note> &notes)
{
    QStringList ids;
    for (const Note &note : levelNotes(level, notes))
        ids.append(note.id);
    return ids;
}

} // namespace orvane
