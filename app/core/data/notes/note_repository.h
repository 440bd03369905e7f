#pragma once

// The one gateway through which the app reads and writes notes, notebooks, folders, versions,
// the trash, the search index and the attachment and backup bookkeeping. It keeps no state of
// its own beyond the open database and the reclaimed-attachments stream; whoever writes refreshes
// the note read providers afterwards.
//
// The operations are grouped by area, each area in its own .cpp file (note_repository_*.cpp).

#include "core/data/attachments/staged_attachment.h"
#include "core/data/notes/new_note.h"
#include "core/data/notes/note.h"
#include "core/data/notes/note_block.h"
#include "core/data/orvane_database.h"
#include "platform/state/broadcast.h"

#include <QCoroTask>
#include <QList>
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

    // ---- Search (note_repository_search.cpp) ----

    // ---- Note writes (note_repository_writes.cpp) ----

    // ---- Attachment bookkeeping (note_repository_attachments.cpp) ----

    /// Brings the attachments table in step with a stored note's blocks: indexes the attachments
    /// its body references (taking over `staged` files) and forgets those it no longer references.
    QCoro::Task<void> _reconcileAttachments(QString noteId, QList<NoteBlock> blocks,
                                            std::optional<QList<StagedAttachment>> staged);

    // ---- Notebooks and folders (note_repository_notebooks.cpp) ----

    // ---- Trash and permanent deletion (note_repository_trash.cpp) ----

    // ---- Versions (note_repository_versions.cpp) ----

    // ---- Store upkeep (note_repository_upkeep.cpp) ----

    /// Physically removes the replication tombstones stamped on a UTC day before the cutoff: 30
    /// days ago, or `pushedThroughMicros` (the time of the last clock value this device pushed
    /// to the account) when that is earlier. Runs on the plain connection, at most 5000 rows a
    /// statement, and drops a removed note's search row with it; nothing replicates and no
    /// tables-changed event fires. Returns the number of tombstones removed; errors pass on,
    /// keeping what was already removed.
    QCoro::Task<int> vacuumTombstones(std::optional<qint64> pushedThroughMicros = std::nullopt);

private:
    OrvaneDatabase &m_database;
    Broadcast<QStringList> m_attachmentsReclaimed;
};

} // namespace orvane
