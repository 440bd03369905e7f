#include "core/data/notes/note_repository.h"

#include "core/media/source_audio.h"
#include "platform/db/db_connection.h"
#include "platform/time/clock.h"
#include "platform/time/time_text.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

constexpr qint64 kTombstoneKeepMicros = qint64(30) * 86400 * 1000 * 1000;
constexpr int kVacuumBatch = 5000;

// The table names come from the store's own schema; quoting keeps them identifiers whatever
// they spell.
QString quotedIdentifier(const QString &name)
{
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
}

} // namespace

QCoro::Task<void> NoteRepository::ensureSeeded()
{
    auto counting = m_database.crdt().query(
        u"SELECT COUNT(*) FROM notebooks WHERE is_deleted = 0 AND deleted_at IS NULL"_s);
    const SqlRows rows = co_await counting;
    if (!rows.isEmpty() && rows.front().valueAt(0).toLongLong() > 0)
        co_return;
    auto creating = createNotebook(u"Notes"_s);
    co_await creating;
}

QCoro::Task<void> NoteRepository::pruneDeadPendingNotes()
{
    // SQLite's TRIM takes spaces only, like the placeholders' blank transcripts.
    auto reading = m_database.crdt().query(
        u"SELECT id FROM notes WHERE pending = 1 AND is_deleted = 0 AND deleted_at IS NULL AND audio_path IS NULL "
        "AND audio_backup_id IS NULL AND (raw_transcript IS NULL OR TRIM(raw_transcript) = '')"_s);
    const SqlRows rows = co_await reading;
    for (const SqlRow &row : rows) {
        const QString noteId = row.valueAt(0).toString();
        try {
            // Audio still waiting on disk means the capture can be processed yet.
            if (hasPendingSourceAudio(noteId))
                continue;
            auto deleting = deleteNote(noteId);
            co_await deleting;
        } catch (...) {
            // The next start tries this note again.
        }
    }
}

QCoro::Task<int> NoteRepository::vacuumTombstones(std::optional<qint64> pushedThroughMicros)
{
    qint64 cutoff = Clock::current().nowMicros() - kTombstoneKeepMicros;
    if (pushedThroughMicros && *pushedThroughMicros < cutoff)
        cutoff = *pushedThroughMicros;
    // Clock texts begin with their UTC date and time, so a bare date compares below every
    // value of its own day: only tombstones of earlier days go.
    const QString cutoffDate = isoUtcText(cutoff).left(10);

    auto listing = m_database.crdt().getTables();
    const QStringList tables = co_await listing;
    DbConnection &plain = m_database.crdt().connection();

    int total = 0;
    for (const QString &table : tables) {
        const QString name = quotedIdentifier(table);
        if (table == u"notes"_s) {
            auto dropping = plain.execute(u"DELETE FROM notes_fts WHERE rowid IN "
                                          "(SELECT rowid FROM notes WHERE is_deleted = 1 AND hlc < ?1)"_s,
                                          {cutoffDate});
            co_await dropping;
        }
        const QString batch = u"DELETE FROM "_s + name + u" WHERE rowid IN (SELECT rowid FROM "_s + name
                              + u" WHERE is_deleted = 1 AND hlc < ?1 LIMIT "_s + QString::number(kVacuumBatch)
                              + u')';
        for (;;) {
            auto deleting = plain.execute(batch, {cutoffDate});
            const ExecResult result = co_await deleting;
            total += int(result.changes);
            if (result.changes < kVacuumBatch)
                break;
        }
    }
    co_return total;
}

} // namespace orvane
