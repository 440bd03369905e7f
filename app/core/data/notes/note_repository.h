#pragma once

// The one gateway through which the app reads and writes notes, notebooks, folders, versions,
// the trash, the search index and the attachment and backup bookkeeping. It keeps no state of
// its own beyond the open database and the reclaimed-attachments stream; whoever writes refreshes
// the note read providers afterwards.
//
// The operations are grouped by area, each area in its own .cpp file (note_repository_*.cpp).

#include "core/data/attachments/staged_attachment.h"
#include "core/data/notes/folder.h"
#include "core/data/notes/new_note.h"
#include "core/data/notes/note.h"
#include "core/data/notes/note_block.h"
#include "core/data/notes/note_sort.h"
#include "core/data/notes/note_version.h"
#include "core/data/notes/notebook.h"
#include "core/data/orvane_database.h"
#include "platform/state/broadcast.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

class SqlRow;

/// The tables whose rows carry a manual-order position.
enum class PositionedTable { notebooks, folders, notes };

class NoteRepository : public NoteCreator
{
public:
    /// `database` must outlive the repository.
    explicit NoteRepository(OrvaneDatabase &database);
    ~NoteRepository() override;
    NoteRepository(const NoteRepository &) = delete;
    NoteRepository &operator=(const NoteRepository &) = delete;

    /// The open database.
    OrvaneDatabase &database() const { return m_database; }
    /// Ids of attachments whose rows and files were forgotten, one event per reclaim.
    Broadcast<QStringList> &attachmentsReclaimed() { return m_attachmentsReclaimed; }

    /// Epoch milliseconds from the app clock, rounded down.
    static qint64 _now();

    // ---- Note reads (note_repository_reads.cpp) ----

    // ---- Search (note_repository_search.cpp) ----

    // ---- Note writes (note_repository_writes.cpp) ----

    // ---- Attachment bookkeeping (note_repository_attachments.cpp) ----

    /// Brings the attachments table in step with a stored note's blocks: indexes the attachments
    /// its body references (taking over `staged` files) and forgets those it no longer references.
    QCoro::Task<void> _reconcileAttachments(QString noteId, QList<NoteBlock> blocks,
                                            std::optional<QList<StagedAttachment>> staged);

    // ---- Notebooks and folders (note_repository_notebooks.cpp) ----
    //
    // Folders nest inside one notebook through parent_id. The tree is not checked for cycles when
    // it is written, so every walk visits each folder at most once: a cycle that arrives by
    // replication cannot hang it. Multi-step operations are separate store writes (only the
    // notebook order is one transaction) and a missing source makes them write nothing.

    /// The live, untrashed notebooks with their visible-note counts, in `sort` order.
    QCoro::Task<QList<Notebook>> getNotebooks(NoteSort sort = NoteSort::manual, bool ascending = true);
    /// The name of the live notebook, trashed or not; none when there is no such row.
    QCoro::Task<std::optional<QString>> getNotebookName(QString notebookId);
    /// The live, untrashed folders of the notebook by position.
    QCoro::Task<QList<Folder>> getFolders(QString notebookId);
    /// The live folders of the notebook by position, trashed ones included.
    QCoro::Task<QList<Folder>> _allFolders(QString notebookId);
    /// Creates a notebook after every other one; returns its id.
    QCoro::Task<QString> createNotebook(QString name);
    /// Renames the notebook, trashed or not. The name is stored as given.
    QCoro::Task<void> renameNotebook(QString notebookId, QString name);
    /// Gives the notebook at index i the position (i + 1) × 1000, all in one store transaction.
    QCoro::Task<void> setNotebookOrder(QStringList notebookIds);
    /// Copies the notebook with its live, untrashed folders and visible notes (attachments copied
    /// too, so the copies keep their images when the sources go) under "<name> (duplicate)";
    /// returns the copy's id, or `notebookId` itself, writing nothing, when it names no live
    /// notebook.
    QCoro::Task<QString> duplicateNotebook(QString notebookId);
    /// Turns the notebook into a folder of its name in the target notebook (under
    /// `parentFolderId`, none for the top level) holding all its folders and notes; the emptied
    /// notebook goes to the trash. The target must be another notebook.
    QCoro::Task<void> moveNotebookIntoFolder(QString notebookId, QString targetNotebookId,
                                             std::optional<QString> parentFolderId);
    /// Creates a folder (under `parentId`, none for the notebook's top level); returns its id.
    QCoro::Task<QString> createFolder(QString notebookId, QString name, std::optional<QString> parentId);
    /// Renames the folder, trashed or not. The name is stored as given.
    QCoro::Task<void> renameFolder(QString folderId, QString name);
    /// Moves the folder's whole subtree (trashed subfolders and all notes included) to the target
    /// notebook under `parentId` (none for its top level). `parentId` must lie outside the
    /// subtree.
    QCoro::Task<void> moveFolder(QString folderId, QString targetNotebookId, std::optional<QString> parentId);
    /// Turns the folder into a notebook of its name: its subfolders and notes go along, its
    /// children and own notes to the new notebook's top level, and its row is deleted. Returns
    /// the new notebook's id, or "" when no live folder has this id.
    QCoro::Task<QString> convertFolderToNotebook(QString folderId);
    /// Copies one note into its own notebook and folder as "<title> (duplicate)", with copies of
    /// the attachments it references; returns the copy's id, or none when no live, untrashed note
    /// has this id.
    QCoro::Task<std::optional<QString>> duplicateNote(QString noteId);

    /// The highest position among the table's live rows (trashed ones included; folders of every
    /// notebook) plus 1000, or 1000 for none.
    QCoro::Task<double> _nextPosition(PositionedTable table);
    /// The ids of the subtree under `rootId` within `folders`, depth first, parents before
    /// children, each once; `rootId` comes first even when it is not in the list, and folders
    /// missing from the list are not descended into.
    static QStringList _subtreeIds(const QList<Folder> &folders, const QString &rootId);
    /// `folders` with every parent before its children (depth first from the top level); folders
    /// no top-level folder leads to (orphans, cycles) follow in list order.
    static QList<Folder> _foldersParentsFirst(const QList<Folder> &folders);
    /// Gives every note in these folders, trashed or not, the notebook; the notes keep their
    /// folders.
    QCoro::Task<void> _rehomeNotesInFolders(QStringList folderIds, QString notebookId);
    /// ORDER BY terms of the notebook list (column names of the notebooks table).
    static QString _notebookOrderBy(NoteSort sort, bool ascending);
    /// A Folder from a folders row.
    static Folder _folderFrom(const SqlRow &row);
    /// A body whose image references point at fresh copies, with the copies to hand to createNote.
    struct CopiedBody {
        QList<NoteBlock> blocks;
        QList<StagedAttachment> staged;
    };
    /// `blocks` with every reference to an indexed attachment replaced by a reference to a copy
    /// (fetched first through the fetch hook when the file is missing); references that cannot be
    /// copied stay.
    QCoro::Task<CopiedBody> _copyBodyAttachments(QList<NoteBlock> blocks);
    /// The number of visible notes (live, untrashed, own folder not trashed) per notebook id;
    /// notebooks without any are absent.
    QCoro::Task<QHash<QString, qint64>> _visibleNoteCounts();

    // ---- Trash and permanent deletion (note_repository_trash.cpp) ----
    //
    // The trash is a mark: deleted_at holds the time something was trashed. A trashed notebook
    // hides everything in it; trashing a folder marks its live, untrashed subtree. Deletion for
    // good tombstones the replicated rows and removes search rows and attachments at once.

    /// Moves the notebook to the trash; its folders and notes keep their own marks.
    QCoro::Task<void> trashNotebook(QString notebookId);
    /// Takes the notebook out of the trash.
    QCoro::Task<void> restoreNotebook(QString notebookId);
    /// Marks the folder and its live, untrashed descendants with now; subfolders trashed earlier
    /// keep their time.
    QCoro::Task<void> trashFolder(QString folderId);
    /// Clears the mark of the folder and all its live descendants (not of its notebook).
    QCoro::Task<void> restoreFolder(QString folderId);
    /// The trashed notebooks with their visible-note counts (position 0), most recently trashed
    /// first.
    QCoro::Task<QList<Notebook>> getTrashedNotebooks();
    /// The tops of trashed folder subtrees outside trashed notebooks, with the live, untrashed
    /// notes of each subtree counted, most recently trashed first.
    QCoro::Task<QList<TrashedFolder>> getTrashedFolders();
    /// Deletes the notebook for good, trashed or not: all its notes, its folders and its row.
    QCoro::Task<void> deleteNotebook(QString notebookId);
    /// Deletes the folder and all its live descendants for good, with their notes.
    QCoro::Task<void> deleteFolderPermanently(QString folderId);
    /// Deletes for good every trashed note, everything in trashed notebooks and folders, and
    /// those notebooks and folders.
    QCoro::Task<void> emptyTrash();

    /// The subtree of the live folder (trashed or not), folder first; trashed folders count only
    /// with `includeTrashed`. Empty when no live folder has the id.
    QCoro::Task<QStringList> _folderSubtree(QString folderId, bool includeTrashed);
    /// Sets (or, with none, clears) deleted_at on these folders, at most 400 per statement.
    QCoro::Task<void> _setFoldersDeletedAt(QStringList folderIds, std::optional<qint64> time);
    /// Deletes notes for good in chunks of 400: search rows, then their blocks, versions and rows
    /// in one store transaction per chunk, then their attachments (one reclaimed event per chunk
    /// that had any).
    QCoro::Task<void> _purgeNotes(QStringList noteIds);

    // ---- Versions (note_repository_versions.cpp) ----

    /// Stores the live, untrashed note's content as a new version unless it has no blocks or
    /// equals the newest version exactly.
    QCoro::Task<void> snapshotNote(QString noteId);
    /// The note's live versions, newest first.
    QCoro::Task<QList<NoteVersion>> getNoteVersions(QString noteId);
    /// Writes the version's content back into the live, untrashed note after taking a version of
    /// the current content; a version without an alternate generation clears the note's. Does
    /// nothing when the version or the note is gone or the note is trashed.
    QCoro::Task<void> restoreNoteVersion(QString noteId, QString versionId);
    /// Deletes every version of the note, then reclaims attachments only they referenced.
    QCoro::Task<void> clearNoteVersions(QString noteId);
    /// A NoteVersion from a note_versions row.
    static NoteVersion _buildVersion(const SqlRow &row);

    // ---- Store upkeep (note_repository_upkeep.cpp) ----

private:
    OrvaneDatabase &m_database;
    Broadcast<QStringList> m_attachmentsReclaimed;
};

} // namespace orvane
