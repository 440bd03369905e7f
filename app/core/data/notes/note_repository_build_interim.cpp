/*
 * Turns one database row into a Note for the list. Text and flags are taken straight from the row,
 * nullable columns pass through two small helpers that keep null apart from empty text or zero,
 * and the blocks are handed in by the caller.
 */
#include "core/data/notes/note_repository.h"

// Interim list-note assembly for the backup list until the note reads land; they define
// _buildNote in full (labels, summary, payloads), and this file goes away then.

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {
std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}
// The number passes through a double, so a fraction is cut off (1500.7 becomes 1500) and integers
// are exact up to 2^53.
std::optional<qint64> optionalInteger(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<qint64>(static_cast<qint64>(value.toDouble()));
}
} // namespace

Note NoteRepository::_buildNote(const SqlRow &row, QList<NoteBlock> blocks, bool withSummary)
{
    Q_UNUSED(withSummary);
    Note note;
    note.id = row.value(u"id"_s).toString();
    note.notebookId = row.value(u"notebook_id"_s).toString();
    note.folderId = optionalText(row.value(u"folder_id"_s));
    note.title = row.value(u"title"_s).toString();
    note.preview = row.value(u"preview"_s).toString();
    note.blocks = std::move(blocks);
    // Any style text other than "prose", null included, falls back to outline.
    note.style = row.value(u"style"_s).toString() == u"prose"_s ? NoteStyle::prose : NoteStyle::outline;
    note.audioPath = optionalText(row.value(u"audio_path"_s));
    note.audioDurationMs = optionalInteger(row.value(u"audio_duration_ms"_s));
    note.audioBackupId = optionalText(row.value(u"audio_backup_id"_s));
    note.audioBackupBytes = optionalInteger(row.value(u"audio_backup_bytes"_s));
    note.pending = row.value(u"pending"_s).toLongLong() != 0;
    note.pinned = row.value(u"pinned"_s).toLongLong() != 0;
    note.position = row.value(u"position"_s).toDouble();
    note.deletedAt = optionalInteger(row.value(u"deleted_at"_s));
    return note;
}

} // namespace orvane
