#pragma once

// The one gateway through which the app reads and writes notes, notebooks, folders, versions,
// the trash, the search index and the attachment and backup bookkeeping. It keeps no state of
// its own beyond the open database and the reclaimed-attachments stream; whoever writes refreshes
// the note read providers afterwards.
//
// The operations are grouped by area, each area in its own .cpp file (note_repository_*.cpp).

#include "core/data/attachments/attachment_types.h"
#include "core/data/attachments/bookkeeping_types.h"
#include "core/data/attachments/staged_attachment.h"
#include "core/data/notes/folder.h"
#include "core/data/notes/new_note.h"
#include "core/data/notes/note.h"
#include "core/data/notes/note_block.h"
#include "core/data/notes/note_sort.h"
#include "core/data/notes/note_update.h"
#include "core/data/notes/note_version.h"
#include "core/data/notes/notebook.h"
#include "core/data/orvane_database.h"
#include "platform/state/broadcast.h"
#include "platform/time/local_zone.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orvane {

class CrdtExecutor;
class DatabaseApi;
class Preferences;
class SqlRow;

/// The tables whose rows carry a manual-order position.
enum class PositionedTable { notebooks, folders, notes };

/// What the time labels of notes are made against: the local zone and the current local time,
/// read once for a whole list (looking the zone up for every note would dominate a list's
/// assembly).
struct NoteTimeContext {
    LocalZone zone;
    QDateTime now;

    /// The zone of the app clock and its time, now.
    static NoteTimeContext current();
};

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
    //
    // Row tests shared by every area: live (is_deleted = 0), not trashed (the note's own
    // deleted_at is null) and in a visible container (neither its notebook nor its own folder is
    // trashed; the folder's ancestors are not tested, trashing a folder marks its whole subtree).

    /// The live, untrashed note with its blocks, summary, transcript, statistics and alternate
    /// generation; none when there is no such note. A trashed notebook or folder does not hide it.
    QCoro::Task<std::optional<Note>> getNote(QString noteId);
    /// The live, untrashed notes of a notebook whose own folder is not trashed (notes of every
    /// folder included), as list notes in `_orderBy` order. The notebook's own trash mark is not
    /// tested.
    QCoro::Task<QList<Note>> getNotesInNotebook(QString notebookId, NoteSort sort = NoteSort::dateCreated,
                                                bool ascending = false);
    /// Every live, untrashed note in a visible container, as list notes in `_orderBy` order.
    QCoro::Task<QList<Note>> getAllNotes(NoteSort sort, bool ascending);
    /// How many notes getAllNotes lists.
    QCoro::Task<qint64> getAllNotesCount();
    /// Every live trashed note, whatever its container, most recently trashed first.
    QCoro::Task<QList<Note>> getTrash();
    /// True when a notes row with this id exists and is a replication tombstone.
    QCoro::Task<bool> isNoteTombstoned(QString noteId);

    /// The columns of `notes` a list read selects, in their order, each prefixed with `alias`
    /// and a dot when `alias` is not empty ("n" gives "n.id, n.notebook_id, …").
    static QString _listColumns(const QString &alias = {});
    /// SQL condition: the note under `alias` sits in no trashed notebook and, when it has a
    /// folder, in no trashed folder. `alias` is the caller's fixed table alias, never input.
    static QString _visibleContainer(const QString &alias);
    /// A Note from a notes row. List reads pass no blocks and leave out the summary, transcript,
    /// statistics and alternate generation; `withSummary` reads them.
    static Note _buildNote(const SqlRow &row, QList<NoteBlock> blocks = {}, bool withSummary = false);
    /// The same, with the time labels made against `time`.
    static Note _buildNote(const SqlRow &row, const NoteTimeContext &time, QList<NoteBlock> blocks = {},
                           bool withSummary = false);
    /// `_buildNote` of every row, in order, all against one NoteTimeContext.
    static QList<Note> _buildNotes(const SqlRows &rows);
    /// The note's live blocks in position order; unknown type names read as paragraph.
    QCoro::Task<QList<NoteBlock>> _getBlocks(QString noteId);
    /// The same, read inside a store transaction.
    static QCoro::Task<QList<NoteBlock>> _getBlocks(CrdtExecutor &transaction, QString noteId);
    /// The list preview of a body: its first paragraph (else its first block) without image
    /// tokens, a leading task marker and the characters * # > _, trimmed, cut to 120 UTF-16
    /// units plus "…".
    static QString _previewFrom(const QList<NoteBlock> &blocks);
    /// ORDER BY terms: pinned notes first, then the sort key in the given direction.
    static QString _orderBy(NoteSort sort, bool ascending);
    /// The short local label of a creation time (epoch ms): "now", "3h", a weekday within the
    /// week, else the date label.
    static QString _listTime(qint64 createdAt);
    /// The same against `time`.
    static QString _listTime(qint64 createdAt, const NoteTimeContext &time);
    /// The local month abbreviation and day of a time (epoch ms): "Mar 7".
    static QString _dateLabel(qint64 createdAt);
    /// The same in `zone`.
    static QString _dateLabel(qint64 createdAt, const LocalZone &zone);

    // ---- Search (note_repository_search.cpp) ----

    /// Writes the note's search row: its title and its blocks' texts (image tokens as their
    /// alternative text) joined by "\n", under the rowid of its notes row. Plain connection.
    QCoro::Task<void> _updateFts(QString noteId, QString title, QList<NoteBlock> blocks);
    /// Writes the note's search row as _updateFts does, on `api`: the plain connection, or the
    /// open transaction of the write that changes the note's title or text (its unstamped side),
    /// so that the row commits with the note.
    static QCoro::Task<void> _writeFtsRow(DatabaseApi &api, QString noteId, QString title, QList<NoteBlock> blocks);
    /// Refreshes the search row of every note in `noteIds` from its live row and blocks, and drops
    /// the rows of notes that are tombstoned or gone (after a merge).
    QCoro::Task<void> rebuildFtsForNotes(QSet<QString> noteIds);
    /// At most 100 visible notes matching every whitespace-separated piece of `query` as a prefix
    /// (title or body), best match first, as list notes; a blank query gives an empty list
    /// without reading the store.
    QCoro::Task<QList<Note>> search(QString query);
    /// The FTS5 query text of `query`: each piece quoted (inner quotes doubled) as a prefix
    /// phrase, joined by spaces; empty for a blank query. It is bound, never spliced into SQL.
    static QString _ftsQuery(const QString &query);

    // ---- Markdown export (note_repository_export.cpp) ----

    /// A note's Markdown file: "# ", its title, an empty line, then its body (Note::markdown).
    /// Each note file of a notebook export holds this text.
    static QString exportMarkdown(const Note &note);

    // ---- Note writes (note_repository_writes.cpp) ----

    /// Stores a new note with its blocks (positions 1000, 2000, …, fresh ids), its search row and
    /// the index rows of the attachments it references in one store transaction, then deletes
    /// staged files it no longer references. Returns its id.
    QCoro::Task<QString> createNote(NewNote note) override;
    /// Updates a live, untrashed note: the row (preview, updated_at always), its search row and,
    /// when blocks are given, an index-matched diff of its blocks and the index rows of the
    /// attachments they reference, in one store transaction; then, with blocks, the rest of the
    /// attachment reconcile. Does nothing for a missing, tombstoned or trashed note.
    QCoro::Task<void> updateNote(QString noteId, NoteUpdate changes);
    /// Removes the note for good: search row, then tombstones of its blocks, versions and row,
    /// then its attachments.
    QCoro::Task<void> deleteNote(QString noteId);
    /// Moves the note to the trash (deleted_at = now).
    QCoro::Task<void> trashNote(QString noteId);
    /// Takes the note out of the trash.
    QCoro::Task<void> restoreNote(QString noteId);
    /// Sets the note's notebook and folder (none: the notebook's top level); the position stays
    /// and the folder is not checked against the notebook.
    QCoro::Task<void> moveNote(QString noteId, QString notebookId, std::optional<QString> folderId);
    /// Pins or unpins the note.
    QCoro::Task<void> setPinned(QString noteId, bool pinned);
    /// Gives the note at index i the position (i + 1) × 1000, in one store transaction.
    QCoro::Task<void> setNoteOrder(QStringList noteIds);
    /// The highest position of any live note (trashed ones included) plus 1000; 1000 for none.
    QCoro::Task<double> nextNotePosition();
    /// The read of nextNotePosition: the highest position of the live notes, found at the end of
    /// the index on notes (is_deleted, position) rather than by reading every note.
    static QString _nextPositionSql();
    /// Sets or clears the check mark of a live block of the note and refreshes the note's preview,
    /// updated_at and search row, in one store transaction. Does nothing when there is no such
    /// block.
    QCoro::Task<void> toggleTaskBlock(QString noteId, QString blockId, bool checked);
    /// Forgets the note's recording (the file is the caller's).
    QCoro::Task<void> deleteNoteAudio(QString noteId);
    /// Removes the note's alternate generation.
    QCoro::Task<void> clearAltGeneration(QString noteId);

    /// Inside an update's transaction: matches the note's live blocks to `blocks` by index,
    /// rewrites the rows that differ, appends surplus new blocks after the last position and
    /// tombstones surplus stored ones, at most 400 ids per statement.
    static QCoro::Task<void> _diffBlocks(CrdtExecutor &transaction, QString noteId, QList<NoteBlock> blocks);

    // ---- Attachment bookkeeping (note_repository_attachments.cpp) ----

    // The attachments table is local: every statement here runs on the plain connection, so
    // nothing replicates and no tables-changed event fires.

    /// Replaces each reference of `body` to an attachment that another note owns (any note when
    /// `noteId` is none) by a reference to a fresh copy of its file. A missing file is asked of
    /// `fetch` once, then copied again; a reference that cannot be copied stays as it is. Copy
    /// errors other than a missing file reach the caller.
    QCoro::Task<CanonicalBody> canonicalizeAttachmentRefs(std::optional<QString> noteId, QString body,
                                                          AttachmentFetchCallback fetch);
    /// Brings the attachments table in step with a stored note's blocks: indexes the attachments
    /// its body references that have no row yet (sizes from `staged`, else from the file on
    /// disk), deletes staged files the body no longer references, and reclaims the note's rows
    /// that neither its blocks nor its versions reference any more.
    QCoro::Task<void> _reconcileAttachments(QString noteId, QList<NoteBlock> blocks,
                                            std::optional<QList<StagedAttachment>> staged);
    /// The indexing half of the reconcile, on `api` (the plain connection, or the open
    /// transaction of the note's own write, so that the rows commit with the note): inserts the
    /// rows of referenced attachments that have none, all or none of them. Returns the staged
    /// entries the body does not reference, whose files are left for _settleAttachments.
    static QCoro::Task<QList<StagedAttachment>> _indexAttachments(DatabaseApi &api, QString noteId,
                                                                  QList<NoteBlock> blocks,
                                                                  std::optional<QList<StagedAttachment>> staged);
    /// The rest of the reconcile, once the note's write has committed: deletes the files of the
    /// `dropped` staged entries and reclaims the note's unreferenced attachments.
    QCoro::Task<void> _settleAttachments(QString noteId, QList<StagedAttachment> dropped);
    /// Forgets the note's attachments that no live block and no live version of it references;
    /// returns their ids in row order.
    QCoro::Task<QStringList> reclaimUnreferencedAttachments(QString noteId);
    /// The note's attachment rows.
    QCoro::Task<QList<AttachmentRow>> attachmentsForNote(QString noteId);
    /// The attachment rows of any of `noteIds`, read in chunks of at most 400 ids.
    QCoro::Task<QList<AttachmentRow>> _attachmentsForNotes(QStringList noteIds);
    /// Deletes the rows with these ids (in chunks of at most 400, all or none); an empty list
    /// runs no statement.
    QCoro::Task<void> removeAttachmentRows(QStringList ids);
    /// Removes the rows, deletes their files (ignoring errors) and announces their ids on
    /// attachmentsReclaimed as one event, all in row order. An empty list does nothing.
    QCoro::Task<void> _forgetAttachments(QList<AttachmentRow> rows);
    /// The ids referenced by live blocks of live notes (trashed notes count), and with
    /// `includeVersions` also by the live versions of live notes.
    QCoro::Task<QSet<QString>> liveAttachmentReferences(bool includeVersions = true);
    /// Every id in the attachments table.
    QCoro::Task<QSet<QString>> indexedAttachmentIds();
    /// The recording file names and backup ids that live notes (trashed ones included) name.
    QCoro::Task<LiveAudioReferences> liveAudioReferences();

    // ---- Backup bookkeeping (note_repository_backups.cpp) ----

    // Recording backups live in replicated columns of notes (every device of the account sees
    // them); image backups in the local attachments table (each device tracks what it indexed).

    /// Live, not trashed notes in visible containers that keep a recording and have no backup
    /// of it, as list notes, newest created first.
    QCoro::Task<QList<Note>> notesNeedingAudioBackup();
    /// Records the account service's id and size of the note's uploaded recording.
    QCoro::Task<void> setAudioBackup(QString noteId, QString backupId, qint64 bytes);
    /// Forgets the note's recording backup.
    QCoro::Task<void> clearAudioBackup(QString noteId);
    /// Forgets the recording backup of every note that has one, trashed or not.
    QCoro::Task<void> clearAllAudioBackups();
    /// Attachments not backed up yet whose owning note is live, not trashed and in a visible
    /// container, most recently indexed first.
    QCoro::Task<QList<AttachmentRow>> attachmentsNeedingBackup();
    /// Records when the attachment was last uploaded (epoch milliseconds).
    QCoro::Task<void> setAttachmentBackedUp(QString id, qint64 backedUpAt);
    /// Marks these attachments as needing a backup again (in chunks of at most 400, all or
    /// none); an empty list runs no statement.
    QCoro::Task<void> clearAttachmentBackups(QStringList ids);
    /// Marks every attachment as needing a backup again.
    QCoro::Task<void> clearAllAttachmentBackups();
    /// The ids of attachments that have been backed up.
    QCoro::Task<QSet<QString>> backedUpAttachmentIds();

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
        /// The blocks with their references rewritten; types and indents as they were.
        QList<NoteBlock> blocks;
        /// The attachment copies the rewritten references name.
        QList<StagedAttachment> staged;
    };
    /// `blocks` with every reference to an indexed attachment replaced by a reference to a copy
    /// (fetched first through the fetch hook when the file is missing); references that cannot be
    /// copied stay.
    QCoro::Task<CopiedBody> _copyBodyAttachments(QList<NoteBlock> blocks);
    /// The number of visible notes (live, untrashed, own folder not trashed) per notebook id;
    /// notebooks without any are absent.
    QCoro::Task<QHash<QString, qint64>> _visibleNoteCounts();
    /// Notebooks of id/name rows with their visible note counts (and position, when the rows carry it).
    static QList<Notebook> _buildNotebooks(const SqlRows &rows, const QHash<QString, qint64> &counts);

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

    /// Creates the notebook "Notes" when no live, untrashed notebook exists, so that a new note
    /// always has somewhere to go; with every notebook in the trash it comes after them. Errors
    /// pass on.
    QCoro::Task<void> ensureSeeded();

    /// Deletes for good the placeholder notes of captures that left nothing behind: pending,
    /// live, not trashed, with no recording, no recording backup, a transcript that is missing or
    /// only spaces, and no pending audio on disk. A failure on one note is skipped; only a failure
    /// of the first read reaches the caller.
    QCoro::Task<void> pruneDeadPendingNotes();

    /// Physically removes the replication tombstones stamped on a UTC day before the cutoff: 30
    /// days ago, or `pushedThroughMicros` (the time of the last clock value this device pushed
    /// to the account) when that is earlier. Runs on the plain connection, at most 5000 rows a
    /// statement, and drops a removed note's search row with it; nothing replicates and no
    /// tables-changed event fires. Returns the number of tombstones removed; errors pass on,
    /// keeping what was already removed.
    QCoro::Task<int> vacuumTombstones(std::optional<qint64> pushedThroughMicros = std::nullopt);

    // ---- Sign-in merge and library reset (note_repository_sync_strategies.cpp) ----
    //
    // A device's first sync with an account settles its own notebooks (the local notebook ids it
    // recorded before its first pull) against those the pull brought. Id lists are ordered sets:
    // they are taken as given (ids that name no notebook write statements that match no row) and
    // an id given twice counts once. No strategy is one transaction: every statement is its own
    // store write, nothing is caught and nothing is rolled back, so an error reaches the caller
    // with the library partly settled.
    //
    // Name key of a notebook or folder: its name trimmed and lower-cased. Folder key inside a
    // merge: the id of the folder's parent in the target (empty at the top level), one space, the
    // name key.

    /// Merges every group of live, untrashed notebooks with one name key into the group's first
    /// notebook that is not local (its first notebook when all are local), in list order; each
    /// other member is merged into it and then deleted for good.
    QCoro::Task<void> autoMergeOnSignIn(QStringList localNotebookIds);
    /// Renames every live, untrashed notebook that is not local and whose name key equals a local
    /// notebook's to its name followed by " (Synced)".
    QCoro::Task<void> keepSyncedSeparate(QStringList localNotebookIds);
    /// Moves each local notebook to the trash, with its folders and notes, restorably.
    QCoro::Task<void> discardLocalNotes(QStringList localNotebookIds);
    /// Whether a live note, trashed or not, lies in one of the notebooks; an empty list is false
    /// without reading the store.
    QCoro::Task<bool> hasNotesInNotebooks(QStringList notebookIds);
    /// Deletes each notebook for good (deleteNotebook), in order.
    QCoro::Task<void> removeNotebooks(QStringList notebookIds);
    /// Empties every note table, tombstones included, on the plain connection (nothing of it
    /// replicates), then seeds the default notebook. Attachment and recording files are the
    /// caller's.
    QCoro::Task<void> resetToDefaultState();

    /// Moves the source's folders (matched to the target's by folder key, or created there), its
    /// visible notes (clashing titles suffixed), its trashed folders and its remaining notes into
    /// the target. The source keeps its row and its matched folders, for deleteNotebook.
    QCoro::Task<void> _mergeNotebookInto(QString sourceNotebookId, QString targetNotebookId);
    /// Appends one space and `suffix` to the title of the live, untrashed note, unless the title
    /// already ends with `suffix`.
    QCoro::Task<void> _suffixTitle(QString noteId, QString suffix);
    /// The first live, untrashed note of the notebook in the folder (none: the top level) whose
    /// title equals `title` exactly.
    QCoro::Task<std::optional<QString>> _noteIdWithTitle(QString notebookId, std::optional<QString> folderId,
                                                         QString title);
    /// The name key of a notebook or folder name.
    static QString _nameKey(const QString &name);

    // ---- Media sweep (note_repository_media_sweep.cpp) ----

    /// Deletes the media files no note needs: unreferenced attachment files (AttachmentStore's
    /// rules), and recordings and restored recordings at least 24 hours old that no live note
    /// (trashed ones included) names. Returns how many files went. A failing attachment step
    /// counts 0 and the sweep goes on; a failing recording step ends it with the count so far.
    /// Never throws. The database is only read.
    QCoro::Task<int> sweepMediaFiles();
    /// Runs sweepMediaFiles when the last finished sweep (the preference mediaSweepAtKey()) is
    /// 24 hours ago or more, then stores the time; gives its count, or 0 when it did not run or
    /// anything failed (the time is then not stored). Never throws.
    QCoro::Task<int> maybeSweepMediaFiles(std::shared_ptr<Preferences> preferences);

private:
    OrvaneDatabase &m_database;
    Broadcast<QStringList> m_attachmentsReclaimed;
};

} // namespace orvane
