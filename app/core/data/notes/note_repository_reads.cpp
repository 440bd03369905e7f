/*
 * Reads notes and turns their rows into Note values ready for display. List queries select a fixed
 * set of columns and pass through _buildNotes, which uses one time snapshot for the whole list;
 * getNote reads the full row plus its blocks. Numbers are read defensively, since a column may
 * hold null, text or a fraction. The lower part derives what the user sees: the preview text, the
 * sort order, and the short time and date labels, which depend on the local zone.
 */
#include "core/data/attachments/attachment_refs.h"
#include "core/data/notes/note_repository.h"
#include "merrow/crdt_executor.h"
#include "platform/db/sql_row.h"
#include "platform/time/clock.h"
#include "platform/time/local_zone.h"
#include "platform/text/trim.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Leaves out raw_transcript, capture_stats and alt_generation, which _buildNote reads only with
// withSummary set; getNote selects the full row for that reason.
const QStringList kListColumns = {
    u"id"_s,         u"notebook_id"_s,       u"folder_id"_s,       u"title"_s,
    u"preview"_s,    u"summary"_s,           u"style"_s,           u"position"_s,
    u"created_at"_s, u"deleted_at"_s,        u"audio_path"_s,      u"audio_duration_ms"_s,
    u"audio_backup_id"_s, u"audio_backup_bytes"_s, u"pending"_s,   u"pinned"_s,
};

// Counted in UTF-16 units, before the ellipsis is added.
constexpr qsizetype kPreviewLength = 120;

// Enough for any real time, and small enough that the microsecond value cannot overflow.
constexpr qint64 kMaxMillis = std::numeric_limits<qint64>::max() / 1000 - 1;

std::optional<QString> optionalText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// Any stored number truncated toward zero; none for null, for text and for a value no 64-bit
// integer holds (converting such a double would be undefined).
std::optional<qint64> truncatedInteger(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = std::trunc(value.toDouble());
        // The limits lie just inside the 64-bit range, which ends near 9.223e18. A value such as
        // -2.7 passes and becomes -2.
        if (!std::isfinite(number) || number <= -9.2e18 || number >= 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    default:
        return std::nullopt;
    }
}

// A flag column: true when non-zero, none reading as 0.
bool flag(const QVariant &value)
{
    // Text that is not a number converts to 0 and so reads as false.
    return value.isValid() && !value.isNull() && value.toDouble() != 0.0;
}

// Qt counts Monday as 1 and Sunday as 7. An invalid date has day 0, for which value() returns an
// empty string instead of failing.
QString weekdayName(int dayOfWeek)
{
    static const QStringList names = {u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s, u"Fri"_s, u"Sat"_s, u"Sun"_s};
    return names.value(dayOfWeek - 1);
}

// The zone takes microseconds, hence the factor 1000; clamping first keeps an extreme stored value
// from overflowing it.
QDateTime localTimeOfMillis(qint64 millis, const LocalZone &zone)
{
    return zone.dateTime(std::clamp(millis, -kMaxMillis, kMaxMillis) * 1000);
}

} // namespace

NoteTimeContext NoteTimeContext::current()
{
    LocalZone zone = LocalZone::current();
    // Must come before the return, which moves the zone away.
    const QDateTime now = zone.dateTime(Clock::current().nowMicros());
    return NoteTimeContext{std::move(zone), now};
}

// With alias "n" the result starts "n.id, n.notebook_id"; with none the bare names are joined.
QString NoteRepository::_listColumns(const QString &alias)
{
    if (alias.isEmpty())
        return kListColumns.join(u", "_s);
    QStringList columns;
    for (const QString &column : kListColumns)
        columns.append(alias + u'.' + column);
    return columns.join(u", "_s);
}

// Tests only the notebook and the folder of a note; the query must add its own tests on the note's
// is_deleted and deleted_at. Notes without a folder need the IS NULL branch, as NULL NOT IN a
// non-empty list is not true.
QString NoteRepository::_visibleContainer(const QString &alias)
{
    return u"%1.notebook_id NOT IN (SELECT id FROM notebooks WHERE deleted_at IS NOT NULL) AND (%1.folder_id IS NULL "
           "OR %1.folder_id NOT IN (SELECT id FROM folders WHERE deleted_at IS NOT NULL))"_s.arg(alias);
}

// Taking the time once means that all rows are measured against the same moment and the zone is
// not looked up for each.
QList<Note> NoteRepository::_buildNotes(const SqlRows &rows)
{
    const NoteTimeContext time = NoteTimeContext::current();
    QList<Note> notes;
    notes.reserve(rows.size());
    for (const SqlRow &row : rows)
        notes.append(_buildNote(row, time));
    return notes;
}

Note NoteRepository::_buildNote(const SqlRow &row, QList<NoteBlock> blocks, bool withSummary)
{
    return _buildNote(row, NoteTimeContext::current(), std::move(blocks), withSummary);
}

// Without withSummary the summary, transcript, capture stats and alt generation keep their
// defaults, so rows from the list queries need not carry them all.
Note NoteRepository::_buildNote(const SqlRow &row, const NoteTimeContext &time, QList<NoteBlock> blocks,
                                bool withSummary)
{
    Note note;
    note.id = row.value(u"id"_s).toString();
    note.notebookId = row.value(u"notebook_id"_s).toString();
    note.folderId = optionalText(row.value(u"folder_id"_s));
    note.title = row.value(u"title"_s).toString();
    note.preview = row.value(u"preview"_s).toString();
    note.blocks = std::move(blocks);
    note.style = noteStyleFromName(row.value(u"style"_s).toString());
    if (withSummary) {
        note.summary = splitSummaryLines(optionalText(row.value(u"summary"_s)));
        note.rawTranscript = optionalText(row.value(u"raw_transcript"_s));
        note.captureStats = CaptureStats::decode(optionalText(row.value(u"capture_stats"_s)));
        note.altGeneration = AltGeneration::decode(optionalText(row.value(u"alt_generation"_s)));
    }
    note.audioPath = optionalText(row.value(u"audio_path"_s));
    note.audioDurationMs = truncatedInteger(row.value(u"audio_duration_ms"_s));
    note.audioBackupId = optionalText(row.value(u"audio_backup_id"_s));
    note.audioBackupBytes = truncatedInteger(row.value(u"audio_backup_bytes"_s));
    note.pending = flag(row.value(u"pending"_s));
    note.pinned = flag(row.value(u"pinned"_s));
    note.position = row.value(u"position"_s).toDouble();
    note.deletedAt = truncatedInteger(row.value(u"deleted_at"_s));
    // A missing or unreadable creation time counts as 0, the start of 1970, so the note still gets
    // labels.
    const qint64 createdAt = truncatedInteger(row.value(u"created_at"_s)).value_or(0);
    note.listTime = _listTime(createdAt, time);
    note.dateLabel = _dateLabel(createdAt, time.zone);
    return note;
}

namespace {

const QString kBlocksOfNote = u"SELECT id, type, text, indent FROM note_blocks "
                              "WHERE note_id = ?1 AND is_deleted = 0 ORDER BY position ASC"_s;

QList<NoteBlock> blocksFrom(const SqlRows &rows)
{
    QList<NoteBlock> blocks;
    blocks.reserve(rows.size());
    for (const SqlRow &row : rows) {
        // The indent is cut to a whole number and held within int before the cast: 2.9 gives 2,
        // null or text gives 0.
        blocks.append(NoteBlock{row.value(u"id"_s).toString(), noteBlockTypeFromName(row.value(u"type"_s).toString()),
                                row.value(u"text"_s).toString(),
                                int(std::clamp<qint64>(truncatedInteger(row.value(u"indent"_s)).value_or(0),
                                                       std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max()))});
    }
    return blocks;
}

} // namespace

QCoro::Task<QList<NoteBlock>> NoteRepository::_getBlocks(QString noteId)
{
    auto reading = m_database.crdt().query(kBlocksOfNote, {noteId});
    const SqlRows rows = co_await reading;
    co_return blocksFrom(rows);
}

// Reads through the caller's executor, so the blocks are read within that transaction. The
// executor must outlive the task.
QCoro::Task<QList<NoteBlock>> NoteRepository::_getBlocks(CrdtExecutor &transaction, QString noteId)
{
    auto reading = transaction.query(kBlocksOfNote, {noteId});
    const SqlRows rows = co_await reading;
    co_return blocksFrom(rows);
}

// Returns none for a trashed note as well as for an unknown or is_deleted one. This is the read
// that fills in blocks and summary; notes from the list queries come without blocks from here.
QCoro::Task<std::optional<Note>> NoteRepository::getNote(QString noteId)
{
    auto reading = m_database.crdt().query(
        u"SELECT * FROM notes WHERE id = ?1 AND is_deleted = 0 AND deleted_at IS NULL"_s, {noteId});
    const SqlRows rows = co_await reading;
    if (rows.isEmpty())
        co_return std::nullopt;
    auto blocksReading = _getBlocks(noteId);
    QList<NoteBlock> blocks = co_await blocksReading;
    co_return _buildNote(rows.front(), std::move(blocks), true);
}

// Leaves out notes whose folder is trashed but does not test the notebook itself, unlike
// getAllNotes.
QCoro::Task<QList<Note>> NoteRepository::getNotesInNotebook(QString notebookId, NoteSort sort, bool ascending)
{
    auto reading = m_database.crdt().query(
        u"SELECT %1 FROM notes n WHERE n.notebook_id = ?1 AND n.is_deleted = 0 AND n.deleted_at IS NULL "
        "AND (n.folder_id IS NULL OR n.folder_id NOT IN (SELECT id FROM folders WHERE deleted_at IS NOT NULL)) "
        "ORDER BY %2"_s.arg(_listColumns(u"n"_s), _orderBy(sort, ascending)),
        {notebookId});
    const SqlRows rows = co_await reading;
    co_return _buildNotes(rows);
}

QCoro::Task<QList<Note>> NoteRepository::getAllNotes(NoteSort sort, bool ascending)
{
    auto reading = m_database.crdt().query(
        u"SELECT %1 FROM notes n WHERE n.is_deleted = 0 AND n.deleted_at IS NULL AND %2 ORDER BY %3"_s.arg(
            _listColumns(u"n"_s), _visibleContainer(u"n"_s), _orderBy(sort, ascending)));
    const SqlRows rows = co_await reading;
    co_return _buildNotes(rows);
}

// Uses the same conditions as getAllNotes, so the count matches that list; change both together.
QCoro::Task<qint64> NoteRepository::getAllNotesCount()
{
    auto reading = m_database.crdt().query(
        u"SELECT COUNT(*) AS count FROM notes n WHERE n.is_deleted = 0 AND n.deleted_at IS NULL AND %1"_s.arg(
            _visibleContainer(u"n"_s)));
    const SqlRows rows = co_await reading;
    co_return rows.isEmpty() ? 0 : rows.front().valueAt(0).toLongLong();
}

// Lists notes trashed themselves, latest first. A note hidden only by its trashed folder or
// notebook has no deleted_at of its own and is not included.
QCoro::Task<QList<Note>> NoteRepository::getTrash()
{
    auto reading = m_database.crdt().query(
        u"SELECT %1 FROM notes WHERE is_deleted = 0 AND deleted_at IS NOT NULL ORDER BY deleted_at DESC"_s.arg(
            _listColumns()));
    const SqlRows rows = co_await reading;
    co_return _buildNotes(rows);
}

// Tells a tombstone (is_deleted) from a trashed note (deleted_at), which gives false, as does an
// unknown id.
QCoro::Task<bool> NoteRepository::isNoteTombstoned(QString noteId)
{
    auto reading = m_database.crdt().query(u"SELECT is_deleted FROM notes WHERE id = ?1"_s, {noteId});
    const SqlRows rows = co_await reading;
    co_return !rows.isEmpty() && flag(rows.front().valueAt(0));
}

// Takes the first paragraph, or the first block if there is none, and reduces it to plain text:
// "[x] **Buy** milk" loses the marker and its space, then the asterisks, and becomes "Buy milk".
QString NoteRepository::_previewFrom(const QList<NoteBlock> &blocks)
{
    const auto paragraph = std::find_if(blocks.cbegin(), blocks.cend(),
                                        [](const NoteBlock &block) { return block.type == NoteBlockType::paragraph; });
    const QString source = paragraph != blocks.cend() ? paragraph->text
                           : blocks.isEmpty()         ? QString()
                                                      : blocks.front().text;
    QString text = stripImageTokens(source);

    // One task marker at the very start, with the white space after it.
    if (text.size() >= 3 && text.at(0) == u'[' && (text.at(1) == u' ' || text.at(1) == u'x' || text.at(1) == u'X')
        && text.at(2) == u']') {
        qsizetype end = 3;
        while (end < text.size() && isWs(text.at(end)))
            ++end;
        text.remove(0, end);
    }

    // Removes these characters wherever they stand, so "snake_case" becomes "snakecase".
    text.removeIf([](QChar c) { return c == u'*' || c == u'#' || c == u'>' || c == u'_'; });
    // Trimmed after the removal, because "# Title" has just become " Title".
    text = trimWs(text);
    if (text.size() > kPreviewLength)
        return text.left(kPreviewLength) + u'\u2026';
    return text;
}

// Pinned notes come first in both directions; ascending affects only the key after them.
QString NoteRepository::_orderBy(NoteSort sort, bool ascending)
{
    QString key;
    switch (sort) {
    case NoteSort::dateCreated:
        key = u"created_at"_s;
        break;
    case NoteSort::dateModified:
        key = u"COALESCE(updated_at, created_at)"_s;
        break;
    case NoteSort::title:
        key = u"title COLLATE NOCASE"_s;
        break;
    case NoteSort::manual:
        key = u"position"_s;
        break;
    }
    return u"pinned DESC, "_s + key + (ascending ? u" ASC"_s : u" DESC"_s);
}

QString NoteRepository::_listTime(qint64 createdAt)
{
    return _listTime(createdAt, NoteTimeContext::current());
}

// Gives "now" or hours for today, a weekday for the past week, and a date beyond that. On
// Wednesday at 10:00, a note from 07:30 shows "2h", one from Tuesday 23:00 shows "Tue" although
// only 11 hours have passed, and one seven days old shows its date.
QString NoteRepository::_listTime(qint64 createdAt, const NoteTimeContext &time)
{
    const QDateTime &now = time.now;
    const QDateTime then = localTimeOfMillis(createdAt, time.zone);
    const qint64 elapsed = now.toMSecsSinceEpoch() - then.toMSecsSinceEpoch();
    // Whole days and hours of elapsed time, truncated toward zero (a future time gives 0 or less).
    const qint64 days = elapsed / (24 * 3600 * 1000);
    // Comparing the day of the month is enough: with less than 24 hours between the two times,
    // equal day numbers mean the same date.
    if (days == 0 && now.date().day() == then.date().day()) {
        const qint64 hours = elapsed / (3600 * 1000);
        // Under an hour, or a time later today, gives "now".
        return hours > 0 ? QString::number(hours) + u'h' : u"now"_s;
    }
    if (days >= 7)
        return _dateLabel(createdAt, time.zone);
    // Reached for one to six full days, for under 24 hours across midnight, and for times a day or
    // more ahead.
    return weekdayName(then.date().dayOfWeek());
}

QString NoteRepository::_dateLabel(qint64 createdAt)
{
    return _dateLabel(createdAt, LocalZone::current());
}

// Produces labels like "Mar 4", without a year, so notes from the same day of different years read
// alike. An invalid date gives an empty label.
QString NoteRepository::_dateLabel(qint64 createdAt, const LocalZone &zone)
{
    static const QStringList months = {u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                       u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s};
    const QDate date = localTimeOfMillis(createdAt, zone).date();
    if (!date.isValid())
        return {};
    return months.value(date.month() - 1) + u' ' + QString::number(date.day());
}

} // namespace orvane
