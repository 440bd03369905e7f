/*
 * Decides whether an open note database must change and brings it to the current version.
 * needsMigration only reads; migrate reads the stored version again inside the caller's
 * transaction, then either creates the whole schema or runs, through runStep, the numbered steps
 * above that version. Replicated tables pass through CrdtTableExecutor, while the search table,
 * the attachments and the indexes are plain statements on the transaction. The version is written
 * last, after the statements it vouches for. Creation and the upgrade steps describe the same
 * schema twice, so a column added to one needs its match in the other.
 */
#include "core/data/note_schema.h"

#include "core/data/executor_api.h"
#include "merrow/crdt_table_executor.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace orvane::NoteSchema {

namespace {

// Replicated tables are created through CrdtTableExecutor, which appends the clock columns.
const QStringList kReplicatedTables = {
    u"CREATE TABLE notebooks (id TEXT NOT NULL, name TEXT NOT NULL, position REAL NOT NULL, "
    "created_at INTEGER NOT NULL, deleted_at INTEGER, PRIMARY KEY (id))"_s,
    u"CREATE TABLE folders (id TEXT NOT NULL, notebook_id TEXT NOT NULL, parent_id TEXT, name TEXT NOT NULL, "
    "position REAL NOT NULL, deleted_at INTEGER, PRIMARY KEY (id))"_s,
    u"CREATE TABLE notes (id TEXT NOT NULL, notebook_id TEXT NOT NULL, folder_id TEXT, title TEXT NOT NULL, "
    "preview TEXT NOT NULL, summary TEXT NOT NULL, style TEXT NOT NULL, position REAL NOT NULL, "
    "created_at INTEGER NOT NULL, raw_transcript TEXT, capture_stats TEXT, deleted_at INTEGER, "
    "pinned INTEGER NOT NULL DEFAULT 0, alt_generation TEXT, updated_at INTEGER, audio_path TEXT, "
    "audio_duration_ms INTEGER, pending INTEGER NOT NULL DEFAULT 0, audio_backup_id TEXT, "
    "audio_backup_bytes INTEGER, PRIMARY KEY (id))"_s,
    u"CREATE TABLE note_blocks (id TEXT NOT NULL, note_id TEXT NOT NULL, position REAL NOT NULL, "
    "type TEXT NOT NULL, text TEXT NOT NULL, indent INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id))"_s,
    u"CREATE TABLE note_versions (id TEXT NOT NULL, note_id TEXT NOT NULL, created_at INTEGER NOT NULL, "
    "title TEXT NOT NULL, style TEXT NOT NULL, summary TEXT NOT NULL, blocks TEXT NOT NULL, alt_generation TEXT, "
    "raw_transcript TEXT, PRIMARY KEY (id))"_s,
};

// UNINDEXED stores note_id with the row but keeps it out of the full-text index, so a search
// matches titles and bodies only.
const QString kCreateSearchTable = u"CREATE VIRTUAL TABLE notes_fts USING fts5(note_id UNINDEXED, title, body)"_s;

// Shared by create and step 16. It goes to the transaction directly and not through
// CrdtTableExecutor, so the table has no clock columns.
const QStringList kCreateAttachments = {
    u"CREATE TABLE IF NOT EXISTS attachments (id TEXT NOT NULL PRIMARY KEY, note_id TEXT NOT NULL, "
    "ext TEXT NOT NULL, bytes INTEGER NOT NULL, created_at INTEGER NOT NULL, backed_up_at INTEGER)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_attachments_note_id ON attachments(note_id)"_s,
};

// The nine indexes of _createIndexes, in their order.
const QStringList kIndexes = {
    u"CREATE INDEX IF NOT EXISTS idx_note_blocks_note_id ON note_blocks(note_id)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_notes_notebook_id ON notes(notebook_id)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_note_versions_note_id ON note_versions(note_id)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_folders_notebook_id ON folders(notebook_id)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_notebooks_sync ON notebooks(node_id, modified)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_folders_sync ON folders(node_id, modified)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_notes_sync ON notes(node_id, modified)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_note_blocks_sync ON note_blocks(node_id, modified)"_s,
    u"CREATE INDEX IF NOT EXISTS idx_note_versions_sync ON note_versions(node_id, modified)"_s,
};

// Not one of the indexes of a version's schema: every file gains it, whatever its version, so
// that the next free note position is found at the end of this index instead of by reading every
// note. Local to the file; nothing replicates it.
const QString kCreateLivePositionIndex
    = u"CREATE INDEX IF NOT EXISTS %1 ON notes(is_deleted, position)"_s.arg(QStringView(kLivePositionIndex));

// Upgrade steps that only add columns or run plain statements, by step number. Steps 8 (a new
// replicated table) and 14 (the indexes) are handled in runStep.
QStringList plainStep(int step)
{
    // A step's number is the version it leads to.
    switch (step) {
    case 2:
        return {u"ALTER TABLE notes ADD COLUMN raw_transcript TEXT"_s};
    case 3:
        return {u"ALTER TABLE notes ADD COLUMN capture_stats TEXT"_s};
    case 4:
        // SQLite adds a NOT NULL column to an existing table only with a non-null default, which
        // the rows already there then take.
        return {u"ALTER TABLE notes ADD COLUMN deleted_at INTEGER"_s,
                u"ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0"_s};
    case 5:
        return {u"ALTER TABLE notes ADD COLUMN alt_generation TEXT"_s,
                u"ALTER TABLE notes ADD COLUMN updated_at INTEGER"_s, u"ALTER TABLE notes ADD COLUMN audio_path TEXT"_s,
                u"ALTER TABLE notes ADD COLUMN audio_duration_ms INTEGER"_s};
    case 6:
        return {u"ALTER TABLE note_blocks ADD COLUMN indent INTEGER NOT NULL DEFAULT 0"_s};
    case 7:
        return {u"ALTER TABLE notes ADD COLUMN pending INTEGER NOT NULL DEFAULT 0"_s};
    case 9:
        // Step 8 creates note_versions without this column, so a file from version 7 gets it here,
        // and raw_transcript in step 12.
        return {u"ALTER TABLE note_versions ADD COLUMN alt_generation TEXT"_s};
    case 10:
        return {u"ALTER TABLE notebooks ADD COLUMN deleted_at INTEGER"_s};
    case 11:
        return {u"ALTER TABLE notes ADD COLUMN audio_backup_id TEXT"_s,
                u"ALTER TABLE notes ADD COLUMN audio_backup_bytes INTEGER"_s};
    case 12:
        return {u"ALTER TABLE note_versions ADD COLUMN raw_transcript TEXT"_s};
    case 13:
        return {u"ALTER TABLE folders ADD COLUMN deleted_at INTEGER"_s};
    // The table is emptied first because the insert reuses the rowids of the notes, which would
    // collide with rows still present. Live blocks "a" at position 1 and "b" at position 2 give
    // the body "a", a newline, "b"; a note without live blocks gets '' because group_concat over
    // no rows is null.
    case 15:
        // Every note that is not a tombstone gets its row again, trashed notes included; the body
        // is its live blocks in position order.
        return {u"DELETE FROM notes_fts"_s,
                u"INSERT INTO notes_fts (rowid, note_id, title, body) "
                "SELECT n.rowid, n.id, n.title, COALESCE((SELECT group_concat(b.text, char(10) ORDER BY b.position) "
                "FROM note_blocks b WHERE b.note_id = n.id AND b.is_deleted = 0), '') "
                "FROM notes n WHERE n.is_deleted = 0"_s};
    case 16:
        return kCreateAttachments;
    // An empty list makes executeAll do nothing, so a new step needs its case here or a branch in
    // runStep, besides a higher kVersion.
    default:
        return {};
    }
}

// Runs the statements strictly one after another; one that throws ends the loop. The list is taken
// by value so that it lives in the coroutine frame across the awaits, while the transaction is
// only referenced and must outlive the task.
QCoro::Task<> executeAll(DbExecutor &transaction, QStringList statements)
{
    for (const auto &statement : statements) {
        // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
        auto running = transaction.execute(statement);
        co_await running;
    }
}

QCoro::Task<> createReplicated(DbExecutor &transaction, QStringList statements)
{
    // Both objects live in this frame until the last statement has finished; api comes first
    // because tables is built over it.
    ExecutorApi api(transaction);
    CrdtTableExecutor tables(api);
    for (const auto &statement : statements) {
        auto running = tables.execute(statement);
        co_await running;
    }
}

QCoro::Task<> create(DbExecutor &transaction)
{
    // The tables must exist before the indexes, and must come from CrdtTableExecutor: the sync
    // indexes name node_id and modified, which the statements above don't declare.
    auto replicated = createReplicated(transaction, kReplicatedTables);
    co_await replicated;
    auto local = executeAll(transaction, QStringList{kCreateSearchTable} + kCreateAttachments);
    co_await local;
    auto indexes = executeAll(transaction, kIndexes);
    co_await indexes;
}

QCoro::Task<> runStep(DbExecutor &transaction, int step)
{
    if (step == 8) {
        // This is the table as of version 8. Adding the later columns here would make steps 9 and
        // 12 fail, since SQLite refuses to add a column that exists.
        auto versions
            = createReplicated(transaction, {u"CREATE TABLE note_versions (id TEXT NOT NULL, note_id TEXT NOT NULL, "
                                             "created_at INTEGER NOT NULL, title TEXT NOT NULL, style TEXT NOT NULL, "
                                             "summary TEXT NOT NULL, blocks TEXT NOT NULL, PRIMARY KEY (id))"_s});
        co_await versions;
    } else if (step == 14) {
        // Runs the same list as create. It can't move before step 8, because two of the indexes
        // are on note_versions; IF NOT EXISTS passes over those a file already has.
        auto indexes = executeAll(transaction, kIndexes);
        co_await indexes;
    } else {
        auto running = executeAll(transaction, plainStep(step));
        co_await running;
    }
}

} // namespace

QCoro::Task<bool> needsMigration(DbExecutor &connection)
{
    auto reading = connection.query(u"PRAGMA user_version"_s);
    const SqlRows version = co_await reading;
    if (version.isEmpty() || version.front().valueAt(0).toLongLong() != kVersion)
        co_return true;
    // The version alone can't tell whether this index is there, as it belongs to no version. A
    // file at 16 without it gives true, and migrate then runs no step but creates the index.
    auto probing = connection.query(u"SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?1"_s,
                                    {QString::fromUtf16(kLivePositionIndex)});
    const SqlRows index = co_await probing;
    co_return index.isEmpty();
}

QCoro::Task<> migrate(DbExecutor &transaction)
{
    // Read again here, not handed over from needsMigration, so that the choice of steps rests on
    // the state this transaction sees.
    auto reading = transaction.query(u"PRAGMA user_version"_s);
    const SqlRows rows = co_await reading;
    // SQLite reports 0 for a database whose user_version was never set, so 0 stands for a file
    // without a schema.
    const qint64 stored = rows.isEmpty() ? 0 : rows.front().valueAt(0).toLongLong();

    if (stored == 0) {
        auto creating = create(transaction);
        co_await creating;
    } else if (stored < kVersion) {
        // Ascending order matters, as later steps alter what earlier ones made. A file at 13 skips
        // 2 to 13 and runs 14, 15 and 16; one at 1 runs them all.
        for (int step = 2; step <= kVersion; ++step) {
            if (stored >= step)
                continue;
            auto upgrading = runStep(transaction, step);
            co_await upgrading;
        }
    }
    // Outside both branches, so a file already at kVersion gains the index too; by now notes
    // exists in either case.
    auto indexing = transaction.execute(kCreateLivePositionIndex);
    co_await indexing;
    auto marking = transaction.execute(u"PRAGMA user_version = %1"_s.arg(kVersion));
    co_await marking;
}

} // namespace orvane::NoteSchema
