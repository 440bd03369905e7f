/*
 * Opens encrypted database files in various states and checks the schema, the stored version, the
 * node id and the errors that result. New files are created through OrvaneDatabase; older ones are
 * built by hand with RawFile at a chosen user_version and then opened, so that the upgrade steps
 * run on them. Only one handle should hold the file at a time, so the helpers close theirs before
 * another opens it. The last test covers a failing batch inside a transaction.
 */
#include "core/data/executor_api.h"
#include "core/data/orvane_database.h"
#include "platform/db/db_connection.h"
#include "platform/db/sql_exception.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kKey = u"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0"_s;
const QString kNode = u"4f0c2a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f"_s;
// Stamped on the rows of hand-built files and offered on reopening, to show that the node id
// stored in a file wins over the one passed to open.
const QString kOtherNode = u"9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"_s;

// Their place in a table tells how the file came about: a new file has them last, an upgraded one
// has them before the columns that later steps appended.
const QStringList kClockColumns = {u"is_deleted"_s, u"hlc"_s, u"node_id"_s, u"modified"_s};
const QStringList kNoteColumnsV1 = {u"id"_s,      u"notebook_id"_s, u"folder_id"_s, u"title"_s,     u"preview"_s,
                                    u"summary"_s, u"style"_s,       u"position"_s,  u"created_at"_s};
// Columns that upgrades 2 to 11 add to notes, in the order they add them.
const QStringList kNoteColumnsAdded
    = {u"raw_transcript"_s, u"capture_stats"_s,   u"deleted_at"_s,        u"pinned"_s,
       u"alt_generation"_s, u"updated_at"_s,      u"audio_path"_s,        u"audio_duration_ms"_s,
       u"pending"_s,        u"audio_backup_id"_s, u"audio_backup_bytes"_s};

// Sorted by name, because schemaNames returns names in that order and the lists are compared
// whole. The underscore sorts before letters, so note_blocks comes before notebooks.
const QStringList kIndexes
    = {u"idx_attachments_note_id"_s, u"idx_folders_notebook_id"_s, u"idx_folders_sync"_s,
       u"idx_note_blocks_note_id"_s, u"idx_note_blocks_sync"_s,    u"idx_note_versions_note_id"_s,
       u"idx_note_versions_sync"_s,  u"idx_notebooks_sync"_s,      u"idx_notes_live_position"_s,
       u"idx_notes_notebook_id"_s,   u"idx_notes_sync"_s};

// Three of the columns are NOT NULL without a default, so every raw insert into a table built with
// this text must supply hlc, node_id and modified.
const QString kClockDefs = u"is_deleted INTEGER DEFAULT 0, hlc TEXT NOT NULL, node_id TEXT NOT NULL, "
                           "modified TEXT NOT NULL"_s;

// Keeps the order of the rows. A NULL value becomes an empty string.
QStringList column(const SqlRows &rows, const QString &name)
{
    QStringList values;
    for (const auto &row : rows)
        values.append(row.value(name).toString());
    return values;
}

// A plain keyed connection to a test file, as an older release of the app left it or as a test
// inspects it.
class RawFile
{
public:
    RawFile(const QString &file, const QString &key)
    {
        syncWait(m_connection.open(file));
        // The key must be set before the first statement that reads the file. It is pasted into a
        // quoted literal unchanged, so a caller whose key contains a quote has to double it.
        syncWait(m_connection.execute(u"PRAGMA key = '%1'"_s.arg(key)));
    }
    // Closing in the destructor lets a test limit the connection to a block and open the database
    // right after it.
    ~RawFile() { syncWait(m_connection.close()); }

    SqlRows run(const QString &sql, const QVariantList &arguments = {})
    {
        return syncWait(m_connection.query(sql, arguments));
    }
    qint64 userVersion() { return run(u"PRAGMA user_version"_s).front().valueAt(0).toLongLong(); }

private:
    DbConnection m_connection;
};

class OrvaneDatabaseTest : public TempDirTest
{
protected:
    // m_db is null in tests whose open is expected to throw, hence the check.
    void TearDown() override
    {
        if (m_db)
            syncWait(m_db->close());
    }

    QString file() const { return path(u"orvane.db"_s); }

    // May be called repeatedly in a test to reopen the same file, with another node id or key if
    // needed.
    void open(const QString &nodeId = kNode, const QString &key = kKey)
    {
        if (m_db)
            syncWait(m_db->close());
        // The old handle is dropped before the new open. If that open throws, m_db is null and
        // TearDown does not close a closed database again.
        m_db.reset();
        m_db = syncWait(OrvaneDatabase::open(key, nodeId, file()));
    }

    SqlRows rows(const QString &sql, const QVariantList &arguments = {})
    {
        return syncWait(m_db->crdt().connection().query(sql, arguments));
    }

    QStringList columns(const QString &table)
    {
        return column(rows(u"SELECT name FROM pragma_table_info(?1)"_s, {table}), u"name"_s);
    }

    /// The user tables without the search table's own shadow tables, and the named indexes.
    QStringList schemaNames(const QString &type)
    {
        // The first pattern drops SQLite's internal objects, such as the automatic indexes behind
        // primary keys. The second needs at least one character after notes_fts, so the search
        // table itself stays in the list.
        return column(rows(u"SELECT name FROM sqlite_schema WHERE type = ?1 AND name NOT LIKE 'sqlite_%' "
                           "AND name NOT LIKE 'notes_fts_%' ORDER BY name"_s,
                           {type}),
                      u"name"_s);
    }

    /// The file at `version` with the column order that release had: the columns of later
    /// upgrades follow the clock columns. A live note with blocks out of order and a deleted block,
    /// a trashed note without blocks, a tombstoned note and a stale search row.
    void buildFileAt(int version, const QString &extraNoteColumn = {})
    {
        RawFile raw(file(), kKey);
        raw.run(u"CREATE TABLE notebooks (id TEXT NOT NULL, name TEXT NOT NULL, position REAL NOT NULL, "
                "created_at INTEGER NOT NULL, %1%2, PRIMARY KEY (id))"_s.arg(
                    kClockDefs, version >= 10 ? u", deleted_at INTEGER"_s : QString()));
        raw.run(
            u"CREATE TABLE folders (id TEXT NOT NULL, notebook_id TEXT NOT NULL, parent_id TEXT, name TEXT NOT NULL, "
            "position REAL NOT NULL, %1%2, PRIMARY KEY (id))"_s.arg(
                kClockDefs, version >= 13 ? u", deleted_at INTEGER"_s : QString()));
        // The optional columns bring their own leading comma and go before PRIMARY KEY, because
        // SQLite accepts no column after a table constraint. extraNoteColumn lets a test plant a
        // column that a later step will try to add.
        raw.run(
            u"CREATE TABLE notes (id TEXT NOT NULL, notebook_id TEXT NOT NULL, folder_id TEXT, title TEXT NOT NULL, "
            "preview TEXT NOT NULL, summary TEXT NOT NULL, style TEXT NOT NULL, position REAL NOT NULL, "
            "created_at INTEGER NOT NULL, %1, raw_transcript TEXT, capture_stats TEXT, deleted_at INTEGER, "
            "pinned INTEGER NOT NULL DEFAULT 0, alt_generation TEXT, updated_at INTEGER, audio_path TEXT, "
            "audio_duration_ms INTEGER, pending INTEGER NOT NULL DEFAULT 0%2%3, PRIMARY KEY (id))"_s.arg(
                kClockDefs, version >= 11 ? u", audio_backup_id TEXT, audio_backup_bytes INTEGER"_s : QString(),
                extraNoteColumn.isEmpty() ? QString() : u", "_s + extraNoteColumn));
        raw.run(
            u"CREATE TABLE note_blocks (id TEXT NOT NULL, note_id TEXT NOT NULL, position REAL NOT NULL, "
            "type TEXT NOT NULL, text TEXT NOT NULL, %1, indent INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id))"_s.arg(
                kClockDefs));
        raw.run(u"CREATE VIRTUAL TABLE notes_fts USING fts5(note_id UNINDEXED, title, body)"_s);
        if (version >= 8) {
            raw.run(
                u"CREATE TABLE note_versions (id TEXT NOT NULL, note_id TEXT NOT NULL, created_at INTEGER NOT NULL, "
                "title TEXT NOT NULL, style TEXT NOT NULL, summary TEXT NOT NULL, blocks TEXT NOT NULL, %1%2%3, "
                "PRIMARY KEY (id))"_s.arg(kClockDefs, version >= 9 ? u", alt_generation TEXT"_s : QString(),
                                          version >= 12 ? u", raw_transcript TEXT"_s : QString()));
        }

        // The text ends in the node id, and the same id goes into node_id, so the file looks as if
        // another node had written it.
        const QString clock = u"2025-03-14T09:26:53.589793Z-0000-"_s + kOtherNode;
        raw.run(u"INSERT INTO notebooks (id, name, position, created_at, hlc, node_id, modified) "
                "VALUES ('nb', 'Inbox', 1000, 1, ?1, ?2, ?1)"_s,
                {clock, kOtherNode});
        // ?5 is used twice, which gives hlc and modified the same value. ?3 is the tombstone flag
        // and ?4 the trash time, so the three notes below can differ in just those.
        const QString note
            = u"INSERT INTO notes (id, notebook_id, title, preview, summary, style, position, created_at, "
              "is_deleted, deleted_at, hlc, node_id, modified) "
              "VALUES (?1, 'nb', ?2, '', '', 'outline', 1000, 1, ?3, ?4, ?5, ?6, ?5)"_s;
        raw.run(note, {u"live"_s, u"Live"_s, 0, QVariant(), clock, kOtherNode});
        raw.run(note, {u"trashed"_s, u"Trashed"_s, 0, 1234, clock, kOtherNode});
        raw.run(note, {u"tombstone"_s, u"Gone"_s, 1, QVariant(), clock, kOtherNode});
        const QString block = u"INSERT INTO note_blocks (id, note_id, position, type, text, is_deleted, hlc, node_id, "
                              "modified) VALUES (?1, ?2, ?3, 'paragraph', ?4, ?5, ?6, ?7, ?6)"_s;
        // Inserted as second, first, deleted, at positions 2000, 1000 and 1500. A search body
        // built in insertion order, or with the deleted block, would differ from "first\nsecond".
        raw.run(block, {u"b2"_s, u"live"_s, 2000.0, u"second"_s, 0, clock, kOtherNode});
        raw.run(block, {u"b1"_s, u"live"_s, 1000.0, u"first"_s, 0, clock, kOtherNode});
        raw.run(block, {u"b3"_s, u"live"_s, 1500.0, u"deleted"_s, 1, clock, kOtherNode});
        // The only block of the trashed note is deleted, so its search body must come out empty.
        raw.run(block, {u"b4"_s, u"trashed"_s, 1000.0, u"old"_s, 1, clock, kOtherNode});
        // Points to a note that does not exist. It disappears only if the search table is really
        // rebuilt, not just added to.
        raw.run(u"INSERT INTO notes_fts (rowid, note_id, title, body) VALUES (99, 'stale', 'Stale', 'stale')"_s);
        raw.run(u"PRAGMA user_version = %1"_s.arg(version));
    }

    std::unique_ptr<OrvaneDatabase> m_db;
};

// The parameter is the schema version the file starts from.
class OrvaneDatabaseUpgradeTest : public OrvaneDatabaseTest, public ::testing::WithParamInterface<int>
{
};

// Adds one row directly and then a batch whose second insert fails, all in the transaction it is
// given.
QCoro::Task<> insertInBatch(DatabaseApi &transaction)
{
    auto first = transaction.execute(u"INSERT INTO attachments (id, note_id, ext, bytes, created_at) "
                                     "VALUES ('kept', 'n', 'png', 1, 1)"_s);
    co_await first;
    auto batching = transaction.executeBatch([](WriteApi &batch) {
        batch.execute(
            u"INSERT INTO attachments (id, note_id, ext, bytes, created_at) VALUES ('batched', 'n', 'png', 1, 1)"_s);
        // Leaves out the other columns, which makes this insert fail after the one before it
        // succeeded.
        batch.execute(u"INSERT INTO attachments (id) VALUES ('incomplete')"_s);
    });
    // The failure is swallowed here so that the surrounding transaction carries on and commits. If
    // it escaped, the first row would be rolled back as well and the test could not tell the two
    // apart.
    try {
        co_await batching;
    } catch (const SqlException &) {
    }
}

} // namespace

TEST_F(OrvaneDatabaseTest, NewFileHasTheWholeSchemaAtVersion16)
{
    open();

    EXPECT_EQ(rows(u"PRAGMA user_version"_s).front().valueAt(0), QVariant(qint64(16)));
    EXPECT_EQ(rows(u"PRAGMA journal_mode"_s).front().valueAt(0), QVariant(u"wal"_s));
    // SQLite reports NORMAL as 1.
    EXPECT_EQ(rows(u"PRAGMA synchronous"_s).front().valueAt(0), QVariant(qint64(1)));
    EXPECT_EQ(schemaNames(u"table"_s), QStringList({u"attachments"_s, u"folders"_s, u"note_blocks"_s,
                                                    u"note_versions"_s, u"notebooks"_s, u"notes"_s, u"notes_fts"_s}));
    EXPECT_EQ(schemaNames(u"index"_s), kIndexes);
    // In a new file the later columns stand before the clock columns: 9 + 11 + 4 = 24 in all.
    EXPECT_EQ(columns(u"notes"_s), kNoteColumnsV1 + kNoteColumnsAdded + kClockColumns);
    EXPECT_EQ(columns(u"note_blocks"_s),
              QStringList({u"id"_s, u"note_id"_s, u"position"_s, u"type"_s, u"text"_s, u"indent"_s}) + kClockColumns);

    // attachments and notes_fts are missing here because they are not replicated.
    EXPECT_EQ(syncWait(m_db->crdt().getTables()),
              QStringList({u"notebooks"_s, u"folders"_s, u"notes"_s, u"note_blocks"_s, u"note_versions"_s}));
    EXPECT_EQ(syncWait(m_db->crdt().getTableKeys(u"notes"_s)), QStringList({u"id"_s}));
    // Nothing has been written yet, so the clock stands at zero for the node id passed to open.
    EXPECT_EQ(m_db->crdt().canonicalTime(), Hlc::zero(kNode));
}

// A table created after opening stays out of the list, even though it has a modified column like
// the replicated ones.
TEST_F(OrvaneDatabaseTest, ReplicatedTablesAreReadOnce)
{
    open();
    rows(u"CREATE TABLE late (id TEXT, modified TEXT)"_s);
    EXPECT_EQ(syncWait(m_db->crdt().getTables()).size(), 5);
    EXPECT_EQ(syncWait(m_db->crdt().getTables()).size(), 5);
}

TEST_F(OrvaneDatabaseTest, ReopeningKeepsTheStoredNodeId)
{
    open(kNode);
    // Written through crdt() and not the plain connection, so that the row carries the clock value
    // and node id that reopening reads back.
    syncWait(m_db->crdt().execute(u"INSERT INTO notebooks (id, name, position, created_at) VALUES (?, ?, ?, ?)"_s,
                                  {u"nb"_s, u"Inbox"_s, 1000.0, 1}));
    const Hlc written = m_db->crdt().canonicalTime();

    open(kOtherNode);
    EXPECT_EQ(m_db->crdt().nodeId(), kNode);
    EXPECT_EQ(m_db->crdt().canonicalTime(), written);
}

TEST_F(OrvaneDatabaseTest, KeyWithAQuoteOpensAndReopens)
{
    const QString key = u"a'b"_s;
    open(kNode, key);
    syncWait(m_db->crdt().execute(u"INSERT INTO notebooks (id, name, position, created_at) VALUES (?, ?, ?, ?)"_s,
                                  {u"nb"_s, u"Inbox"_s, 1000.0, 1}));
    syncWait(m_db->close());
    m_db.reset();

    // The passphrase is the key itself, with its quote.
    {
        // SQL reads the doubled quote as one, so this connection uses a'b. It closes at the end of
        // the block, before the database is opened again.
        RawFile raw(file(), u"a''b"_s);
        EXPECT_EQ(raw.run(u"SELECT name FROM notebooks"_s).size(), 1);
    }
    open(kNode, key);
    EXPECT_EQ(rows(u"SELECT name FROM notebooks"_s).size(), 1);
}

// The file has to exist under the right key first; a new file would accept whichever key it is
// given.
TEST_F(OrvaneDatabaseTest, WrongKeyFailsAsNotADatabaseAndLeavesTheFile)
{
    open();
    syncWait(m_db->close());
    m_db.reset();

    const QString wrongKey = u"wrong-secret-passphrase"_s;
    try {
        syncWait(OrvaneDatabase::open(wrongKey, kNode, file()));
        FAIL() << "the wrong key opened the file";
    } catch (const SqlException &error) {
        EXPECT_TRUE(error.message().contains(u"file is not a database"_s)) << error.what();
        // Messages may end up in logs, so the key must not appear in them.
        EXPECT_FALSE(error.message().contains(wrongKey));
    }

    // Opening with the right key still works, so the failed attempt did not alter the file.
    open();
    EXPECT_EQ(rows(u"PRAGMA user_version"_s).front().valueAt(0), QVariant(qint64(16)));
}

TEST_F(OrvaneDatabaseTest, KeySQLiteCannotReadStaysOutOfTheError)
{
    // A key with a NUL ends SQLite's reading of the statement inside the string literal.
    const QString key = u"secret"_s + QChar(0) + u"tail"_s;
    try {
        syncWait(OrvaneDatabase::open(key, kNode, file()));
        FAIL() << "the key was accepted";
    } catch (const SqlException &error) {
        // The part before the NUL is what an error quoting the statement could reveal.
        EXPECT_FALSE(error.message().contains(u"secret"_s)) << error.what();
    }
}

TEST_P(OrvaneDatabaseUpgradeTest, OlderFileRunsOnlyTheLaterSteps)
{
    // A step that ran again would fail on a column or table that is already there.
    buildFileAt(GetParam());
    open(kNode);

    EXPECT_EQ(rows(u"PRAGMA user_version"_s).front().valueAt(0), QVariant(qint64(16)));
    // Here the clock columns come first, the reverse of a new file, because an added column goes
    // to the end of the table. Code must therefore address columns by name.
    EXPECT_EQ(columns(u"notes"_s), kNoteColumnsV1 + kClockColumns + kNoteColumnsAdded);
    EXPECT_EQ(columns(u"note_versions"_s),
              QStringList({u"id"_s, u"note_id"_s, u"created_at"_s, u"title"_s, u"style"_s, u"summary"_s, u"blocks"_s})
                  + kClockColumns + QStringList({u"alt_generation"_s, u"raw_transcript"_s}));
    EXPECT_EQ(columns(u"notebooks"_s).last(), u"deleted_at"_s);
    EXPECT_EQ(columns(u"folders"_s).last(), u"deleted_at"_s);
    EXPECT_EQ(columns(u"note_blocks"_s).last(), u"indent"_s);
    EXPECT_EQ(schemaNames(u"index"_s), kIndexes);
    EXPECT_TRUE(schemaNames(u"table"_s).contains(u"attachments"_s));

    // The search rows are rebuilt: every note that is not a tombstone, trashed ones included.
    const SqlRows search = rows(u"SELECT f.rowid = n.rowid AS same_rowid, f.note_id, f.title, f.body FROM notes_fts f "
                                "LEFT JOIN notes n ON n.id = f.note_id ORDER BY f.note_id"_s);
    EXPECT_EQ(search, (SqlRows{
                          SqlRow{{u"same_rowid"_s, qint64(1)},
                                 {u"note_id"_s, u"live"_s},
                                 {u"title"_s, u"Live"_s},
                                 {u"body"_s, u"first\nsecond"_s}},
                          SqlRow{{u"same_rowid"_s, qint64(1)},
                                 {u"note_id"_s, u"trashed"_s},
                                 {u"title"_s, u"Trashed"_s},
                                 {u"body"_s, u""_s}},
                      }));

    // The file was opened with kNode, but the node id found in its rows is kept.
    EXPECT_EQ(m_db->crdt().nodeId(), kOtherNode);
    EXPECT_EQ(syncWait(m_db->crdt().getTables()),
              QStringList({u"notebooks"_s, u"folders"_s, u"notes"_s, u"note_blocks"_s, u"note_versions"_s}));
}

// Starting at 7 runs steps 8 to 16, and starting at 13 leaves only 14 to 16. The names come out as
// v7 and v13.
INSTANTIATE_TEST_SUITE_P(OrvaneDatabaseVersions, OrvaneDatabaseUpgradeTest, ::testing::Values(7, 13),
                         [](const auto &info) { return "v" + std::to_string(info.param); });

TEST_F(OrvaneDatabaseTest, FailedUpgradeRollsBackAndKeepsTheVersion)
{
    // Step 11 adds audio_backup_id, which this file already has.
    buildFileAt(7, u"audio_backup_id TEXT"_s);
    // The lambda is called at once; its end closes the connection before the database is opened.
    const QStringList before = [&] {
        RawFile raw(file(), kKey);
        return column(raw.run(u"SELECT name FROM pragma_table_info('notes')"_s), u"name"_s);
    }();

    EXPECT_THROW(syncWait(OrvaneDatabase::open(kKey, kNode, file())), SqlException);

    RawFile raw(file(), kKey);
    EXPECT_EQ(raw.userVersion(), 7);
    EXPECT_EQ(column(raw.run(u"SELECT name FROM pragma_table_info('notes')"_s), u"name"_s), before);
    // Step 8 creates this table and would have succeeded before step 11 failed. Its absence shows
    // that the steps are undone together, not one by one.
    EXPECT_TRUE(raw.run(u"SELECT 1 FROM sqlite_schema WHERE name = 'note_versions'"_s).isEmpty());
}

// A file marked 20 is opened without running a step: the column count stays 24, and the mark goes
// back to 16.
TEST_F(OrvaneDatabaseTest, NewerSchemaOpensUnchangedAndIsMarked16)
{
    open();
    rows(u"PRAGMA user_version = 20"_s);
    open();
    EXPECT_EQ(rows(u"PRAGMA user_version"_s).front().valueAt(0), QVariant(qint64(16)));
    EXPECT_EQ(columns(u"notes"_s).size(), 24);
}

TEST_F(OrvaneDatabaseTest, BatchInsideATransactionLandsWholeOrNotAtAll)
{
    open();
    // An executor directly on the connection, without the replication layer, because attachments
    // has no clock columns.
    ExecutorApi plain(m_db->crdt().connection());
    syncWait(plain.transaction(insertInBatch));
    // The valid insert of the batch is undone with the failing one, while the row written before
    // the batch is committed.
    EXPECT_EQ(column(rows(u"SELECT id FROM attachments"_s), u"id"_s), QStringList({u"kept"_s}));
}
