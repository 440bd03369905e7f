/*
 * Tracks which recordings and attachments are backed up and which still need it. The state sits in
 * the rows: a recording counts as backed up while audio_backup_id is set, an attachment while
 * backed_up_at is set. The queries for pending work pick visible notes' items without that mark,
 * and clearing the mark makes an item eligible again. Notes are read and written through crdt(),
 * attachments through the connection beneath it.
 */
#include "core/data/notes/note_repository.h"

#include "core/data/id_chunks.h"
#include "platform/db/db_connection.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

QVariantList idArguments(const QStringList &ids)
{
    return QVariantList(ids.cbegin(), ids.cend());
}

// The note is live, not trashed, and neither its notebook nor its own folder is trashed.
const QString kVisibleNote = u"n.is_deleted = 0 AND n.deleted_at IS NULL "
                             "AND n.notebook_id NOT IN (SELECT id FROM notebooks WHERE deleted_at IS NOT NULL) "
                             "AND (n.folder_id IS NULL "
                             "OR n.folder_id NOT IN (SELECT id FROM folders WHERE deleted_at IS NOT NULL))"_s;

DbConnection &plain(OrvaneDatabase &database)
{
    return database.crdt().connection();
}

} // namespace

// Newest first. kVisibleNote refers to the notes table as n, so a query using it must keep that
// alias. Its folder_id IS NULL branch matters: NULL NOT IN (...) is not true in SQL once the list
// has entries, which would hide notes outside any folder.
QCoro::Task<QList<Note>> NoteRepository::notesNeedingAudioBackup()
{
    // An empty path names no recording: there would be nothing to upload.
    auto reading = m_database.crdt().query(
        u"SELECT n.id, n.notebook_id, n.folder_id, n.title, n.preview, n.summary, n.style, n.position, "
        "n.created_at, n.deleted_at, n.audio_path, n.audio_duration_ms, n.audio_backup_id, "
        "n.audio_backup_bytes, n.pending, n.pinned FROM notes n "
        "WHERE %1 AND n.audio_path IS NOT NULL AND n.audio_path <> '' AND n.audio_backup_id IS NULL "
        "ORDER BY n.created_at DESC"_s.arg(kVisibleNote));
    const SqlRows rows = co_await reading;
    co_return _buildNotes(rows);
}

// Id and size are written together; the id alone decides whether the note is still pending.
QCoro::Task<void> NoteRepository::setAudioBackup(QString noteId, QString backupId, qint64 bytes)
{
    auto writing = m_database.crdt().execute(
        u"UPDATE notes SET audio_backup_id = ?1, audio_backup_bytes = ?2 WHERE id = ?3"_s, {backupId, bytes, noteId});
    co_await writing;
}

QCoro::Task<void> NoteRepository::clearAudioBackup(QString noteId)
{
    auto writing = m_database.crdt().execute(
        u"UPDATE notes SET audio_backup_id = NULL, audio_backup_bytes = NULL WHERE id = ?1"_s, {noteId});
    co_await writing;
}

QCoro::Task<void> NoteRepository::clearAllAudioBackups()
{
    // The condition leaves notes without a backup id unwritten.
    auto writing = m_database.crdt().execute(u"UPDATE notes SET audio_backup_id = NULL, audio_backup_bytes = NULL "
                                             "WHERE audio_backup_id IS NOT NULL"_s);
    co_await writing;
}

// Attachments of a trashed note are left out, and return once it is restored if still unmarked.
QCoro::Task<QList<AttachmentRow>> NoteRepository::attachmentsNeedingBackup()
{
    auto reading = plain(m_database).query(
        u"SELECT a.id, a.note_id, a.ext, a.bytes, a.created_at, a.backed_up_at "
        "FROM attachments a JOIN notes n ON n.id = a.note_id "
        "WHERE a.backed_up_at IS NULL AND %1 ORDER BY a.created_at DESC"_s.arg(kVisibleNote));
    const SqlRows rows = co_await reading;
    QList<AttachmentRow> result;
    result.reserve(rows.size());
    for (const auto &row : rows)
        result.append(AttachmentRow::fromRow(row));
    co_return result;
}

QCoro::Task<void> NoteRepository::setAttachmentBackedUp(QString id, qint64 backedUpAt)
{
    auto writing
        = plain(m_database).execute(u"UPDATE attachments SET backed_up_at = ?1 WHERE id = ?2"_s, {backedUpAt, id});
    co_await writing;
}

QCoro::Task<void> NoteRepository::clearAttachmentBackups(QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    // Chunks keep each IN list bounded, and one batch carries them all; each chunk numbers its
    // placeholders from ?1 again.
    auto writing = plain(m_database).executeBatch([&ids](DbBatch &batch) {
        for (const auto &chunk : chunkIds(ids))
            batch.execute(u"UPDATE attachments SET backed_up_at = NULL WHERE id IN (%1)"_s.arg(
                              numberedPlaceholders(chunk.size())),
                          idArguments(chunk));
    });
    co_await writing;
}

QCoro::Task<void> NoteRepository::clearAllAttachmentBackups()
{
    auto writing = plain(m_database).execute(u"UPDATE attachments SET backed_up_at = NULL"_s);
    co_await writing;
}

// Does not join notes, so attachments of trashed notes are included, unlike in
// attachmentsNeedingBackup.
QCoro::Task<QSet<QString>> NoteRepository::backedUpAttachmentIds()
{
    auto reading = plain(m_database).query(u"SELECT id FROM attachments WHERE backed_up_at IS NOT NULL"_s);
    const SqlRows rows = co_await reading;
    QSet<QString> ids;
    for (const auto &row : rows)
        ids.insert(row.value(u"id"_s).toString());
    co_return ids;
}

} // namespace orvane
