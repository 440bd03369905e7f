/*
 * Reads a note's attachment rows and forgets given ones, deleting their rows, then their files,
 * and finally announcing the ids.
 */
#include "core/data/attachments/attachment_store.h"
#include "core/data/notes/note_repository.h"
#include "platform/db/db_connection.h"

// Interim row read and forget for deleteNote until the attachment bookkeeping lands; it defines
// both in full, and this file goes away then.

using namespace Qt::StringLiterals;

namespace orvane {

QCoro::Task<QList<AttachmentRow>> NoteRepository::attachmentsForNote(QString noteId)
{
    auto reading = m_database.crdt().connection().query(
        u"SELECT id, note_id, ext, bytes, created_at, backed_up_at FROM attachments WHERE note_id = ?1"_s, {noteId});
    const SqlRows rows = co_await reading;
    QList<AttachmentRow> result;
    for (const SqlRow &row : rows)
        result.append(AttachmentRow::fromRow(row));
    co_return result;
}

QCoro::Task<void> NoteRepository::_forgetAttachments(QList<AttachmentRow> rows)
{
    if (rows.isEmpty())
        co_return;
    // Both lists are filled in the same order, so the argument at index 0 binds to ?1.
    QStringList ids;
    QVariantList arguments;
    for (const AttachmentRow &row : rows) {
        ids.append(row.id);
        arguments.append(row.id);
    }
    QStringList placeholders;
    // Numbering starts at 1 as SQL parameters do: three ids give ?1, ?2, ?3.
    for (qsizetype i = 1; i <= ids.size(); ++i)
        placeholders.append(u"?"_s + QString::number(i));
    // Rows first: a stop after this leaves stray files, not rows without files.
    auto removing = m_database.crdt().connection().execute(
        u"DELETE FROM attachments WHERE id IN (%1)"_s.arg(placeholders.join(u", "_s)), arguments);
    co_await removing;
    for (const AttachmentRow &row : rows) {
        auto deleting = AttachmentStore::remove(row.id, row.ext);
        co_await deleting;
    }
    // Not reached for an empty list, so listeners get at least one id.
    m_attachmentsReclaimed.emit(ids);
}

} // namespace orvane
