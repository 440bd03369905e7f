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
#include "core/data/notes/new_note.h"
#include "core/data/notes/note.h"
#include "core/data/notes/note_block.h"
#include "core/data/orvane_database.h"
#include "platform/state/broadcast.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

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

    /// A Note from a notes row. List reads pass no blocks and leave out the summary, transcript,
    /// statistics and alternate generation; `withSummary` reads them.
    static Note _buildNote(const SqlRow &row, QList<NoteBlock> blocks = {}, bool withSummary = false);

    // ---- Search (note_repository_search.cpp) ----

    // ---- Note writes (note_repository_writes.cpp) ----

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

    // ---- Trash and permanent deletion (note_repository_trash.cpp) ----

    // ---- Versions (note_repository_versions.cpp) ----

    // ---- Store upkeep (note_repository_upkeep.cpp) ----

private:
    OrvaneDatabase &m_database;
    Broadcast<QStringList> m_attachmentsReclaimed;
};

} // namespace orvane
