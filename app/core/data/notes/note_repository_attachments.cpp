#include "core/data/notes/note_repository.h"

namespace orvane {

// Placeholder until the attachment bookkeeping lands: nothing is indexed or reclaimed yet.
QCoro::Task<void> NoteRepository::_reconcileAttachments(QString noteId, QList<NoteBlock> blocks,
                                                        std::optional<QList<StagedAttachment>> staged)
{
    Q_UNUSED(noteId);
    Q_UNUSED(blocks);
    Q_UNUSED(staged);
    co_return;
}

} // namespace orvane
