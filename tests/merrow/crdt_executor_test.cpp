/*
 * Checks how SQL is rewritten on its way to SQLite so that changed rows carry a clock stamp and
 * deleted rows stay behind as tombstones. A test sends a statement through an executor and then
 * compares the SQL and arguments that reached the database, the rows that resulted, or both. The
 * test database lists in calls() what the executors send; statements given straight to its run()
 * are not listed, so set-up and look-ups do not disturb the indexes. CrdtExecutor stamps writes
 * and notes the tables they touch, while CrdtTableExecutor adds the clock columns to new tables
 * and leaves an UPDATE as written.
 */
#include "merrow/crdt_executor.h"
#include "merrow/crdt_table_executor.h"
#include "merrow/merrow_exceptions.h"
#include "platform/db/sql_exception.h"
#include "sqlite_test_database.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNode = u"4f0c2a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f"_s;

class CrdtExecutorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // hlc, node_id and modified are NOT NULL and have no default, so an INSERT that reaches
        // SQLite without its stamp fails instead of leaving a row with gaps.
        m_db.run(u"CREATE TABLE notes (id TEXT NOT NULL, title TEXT NOT NULL, position REAL NOT NULL DEFAULT 0, "
                 "is_deleted INTEGER DEFAULT 0, hlc TEXT NOT NULL, node_id TEXT NOT NULL, modified TEXT NOT NULL, "
                 "PRIMARY KEY (id))"_s);
        m_db.run(u"CREATE TABLE folders (id TEXT PRIMARY KEY, name TEXT, is_deleted INTEGER DEFAULT 0, "
                 "hlc TEXT NOT NULL, node_id TEXT NOT NULL, modified TEXT NOT NULL)"_s);
        // The values 'old' and 'peer' cannot come from an executor of these tests, so a row that
        // still has them was not stamped.
        m_db.run(u"INSERT INTO notes (id, title, position, hlc, node_id, modified) VALUES "
                 "('a', 'Apple', 1000, 'old', 'peer', 'old'), ('b', 'Banana', 2000, 'old', 'peer', 'old')"_s);
    }

    // Takes the common base class so that both kinds of executor can be driven by it. It waits for
    // the result, and an exception from the executor comes out here, which the EXPECT_THROW checks
    // rely on.
    void execute(CrdtTableExecutorBase &executor, const QString &sql, const QVariantList &arguments = {})
    {
        syncWait(executor.execute(sql, arguments));
    }

    // Reads around the executor, so tombstones are found too and calls() does not grow. An unknown
    // id gives an empty row.
    SqlRow note(const QString &id)
    {
        const auto rows = m_db.run(u"SELECT id, title, position, is_deleted, hlc, node_id, modified FROM notes WHERE id = ?1"_s, {id});
        return rows.isEmpty() ? SqlRow() : rows.front();
    }

    /// The clock columns of a row stamped by `executor`.
    static SqlRow stampedBy(const CrdtWriteExecutor &executor, qint64 isDeleted = 0)
    {
        // hlc and modified hold the same text in a row written locally. The columns stand in the
        // same order as in clockColumns, so that the two rows can be compared directly.
        return SqlRow{{u"is_deleted"_s, isDeleted},
                      {u"hlc"_s, executor.hlcText()},
                      {u"node_id"_s, kNode},
                      {u"modified"_s, executor.hlcText()}};
    }

    static SqlRow clockColumns(const SqlRow &row)
    {
        SqlRow clock;
        for (const auto &column : {u"is_deleted"_s, u"hlc"_s, u"node_id"_s, u"modified"_s})
            clock.set(column, row.value(column));
        return clock;
    }

    // Has to stay above m_executor: members are constructed in the order of declaration, and the
    // executor is given this database.
    SqliteTestDatabase m_db;
    CrdtExecutor m_executor{m_db, Hlc(1'741'944'413'589'793, 7, kNode)};
};

} // namespace

// The clock values get the numbers after the caller's highest. With ?1 and ?2 in use they become
// ?3, ?4 and ?5, and are appended to the arguments, so the WHERE clause behind them still finds
// the id at ?1.
TEST_F(CrdtExecutorTest, UpdateAppendsClockArgumentsAfterTheCallers)
{
    execute(m_executor, u"UPDATE notes SET position = ?2 WHERE id = ?1"_s, {u"a"_s, 1500.0});

    const auto &call = m_db.calls().back();
    EXPECT_EQ(call.sql, u"UPDATE notes SET position = ?2, hlc = ?3, node_id = ?4, modified = ?5 WHERE id = ?1"_s);
    EXPECT_EQ(call.arguments, QVariantList({u"a"_s, 1500.0, m_executor.hlcText(), kNode, m_executor.hlcText()}));
    // The clock time counts microseconds since 1970: 1741944413 seconds give 09:26:53 on that day
    // and the remaining 589793 become the fraction. The counter 7 is padded to four digits, and
    // the node id ends the text.
    EXPECT_EQ(m_executor.hlcText(), u"2025-03-14T09:26:53.589793Z-0007-"_s + kNode);
    EXPECT_EQ(clockColumns(note(u"a"_s)), stampedBy(m_executor));
    EXPECT_EQ(note(u"a"_s).value(u"position"_s), QVariant(1500.0));
    EXPECT_EQ(note(u"b"_s).value(u"hlc"_s), QVariant(u"old"_s));
    EXPECT_EQ(m_executor.touchedTables(), QStringList({u"notes"_s}));
}

TEST_F(CrdtExecutorTest, DeleteLeavesATombstone)
{
    execute(m_executor, u"DELETE FROM notes WHERE id = ?1"_s, {u"a"_s});

    const auto &call = m_db.calls().back();
    // A DELETE becomes an UPDATE that keeps the caller's WHERE. One argument is in use, so
    // is_deleted takes ?2 with the value 1 and the stamp takes ?3 to ?5. The other columns keep
    // their values, as the title shows.
    EXPECT_EQ(call.sql, u"UPDATE notes SET is_deleted = ?2, hlc = ?3, node_id = ?4, modified = ?5 WHERE id = ?1"_s);
    EXPECT_EQ(call.arguments, QVariantList({u"a"_s, qint64(1), m_executor.hlcText(), kNode, m_executor.hlcText()}));
    const SqlRow row = note(u"a"_s);
    EXPECT_EQ(row.value(u"title"_s), QVariant(u"Apple"_s));
    EXPECT_EQ(clockColumns(row), stampedBy(m_executor, 1));
    EXPECT_EQ(m_executor.touchedTables(), QStringList({u"notes"_s}));
}

TEST_F(CrdtExecutorTest, InsertNumbersBarePlaceholdersAndStampsEveryRow)
{
    // Bare placeholders are numbered from left to right before the clock values are added, which
    // gives ?1 and ?2 to the caller and ?3 to ?5 to the stamp.
    execute(m_executor, u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"c"_s, u"Cherry"_s});
    EXPECT_EQ(m_db.calls().back().sql,
              u"INSERT INTO notes (id, title, hlc, node_id, modified) VALUES (?1, ?2, ?3, ?4, ?5)"_s);
    EXPECT_EQ(clockColumns(note(u"c"_s)), stampedBy(m_executor));

    // Several rows are stamped row by row.
    execute(m_executor, u"INSERT INTO notes (id, title) VALUES (?1, 'D'), (?2, 'E')"_s, {u"d"_s, u"e"_s});
    EXPECT_EQ(clockColumns(note(u"d"_s)), stampedBy(m_executor));
    EXPECT_EQ(clockColumns(note(u"e"_s)), stampedBy(m_executor));

    // A SELECT source gets the clock values as extra result columns, in every part of a compound.
    execute(m_executor,
            u"WITH src AS (SELECT ?1 AS id) INSERT OR IGNORE INTO notes (id, title) SELECT id, 'F' FROM src "
            "UNION ALL SELECT ?2, 'G' RETURNING id"_s,
            {u"f"_s, u"g"_s});
    // The parts of a UNION ALL must have equally many columns, so a stamp added to the first
    // SELECT alone would make SQLite refuse the statement.
    EXPECT_EQ(clockColumns(note(u"f"_s)), stampedBy(m_executor));
    EXPECT_EQ(clockColumns(note(u"g"_s)), stampedBy(m_executor));
    EXPECT_EQ(m_executor.touchedTables(), QStringList({u"notes"_s}));
}

TEST_F(CrdtExecutorTest, UpsertStampsInsertedAndUpdatedRows)
{
    const QString upsert = u"INSERT INTO notes (id, title) VALUES (?1, ?2) ON CONFLICT (id) DO UPDATE SET title = excluded.title"_s;
    execute(m_executor, upsert, {u"c"_s, u"Cherry"_s});
    EXPECT_EQ(clockColumns(note(u"c"_s)), stampedBy(m_executor));

    // A clock of its own tells this write from the earlier one. Row 'a' exists already, so the
    // statement takes the DO UPDATE path, where the stamp has to be set as well.
    CrdtExecutor later(m_db, Hlc(1'741'944'414'000'001, 0, kNode));
    execute(later, upsert, {u"a"_s, u"Avocado"_s});
    EXPECT_EQ(note(u"a"_s).value(u"title"_s), QVariant(u"Avocado"_s));
    EXPECT_EQ(clockColumns(note(u"a"_s)), stampedBy(later));

    // Every DO UPDATE is stamped, not only the first; DO NOTHING stays as it is.
    m_db.run(u"CREATE UNIQUE INDEX idx_notes_title ON notes (title)"_s);
    CrdtExecutor third(m_db, Hlc(1'741'944'415'000'001, 0, kNode));
    // No row has the title 'Blueberry', so the DO NOTHING clause does not apply. The clash is on
    // id 'b' and falls to the last clause, which must carry the stamp.
    execute(third,
            u"INSERT INTO notes (id, title) VALUES (?1, ?2) ON CONFLICT (title) DO NOTHING "
            "ON CONFLICT DO UPDATE SET title = excluded.title"_s,
            {u"b"_s, u"Blueberry"_s});
    EXPECT_EQ(note(u"b"_s).value(u"title"_s), QVariant(u"Blueberry"_s));
    EXPECT_EQ(clockColumns(note(u"b"_s)), stampedBy(third));
}

TEST_F(CrdtExecutorTest, UpdateKeepsModeFromWhereAndReturning)
{
    execute(m_executor,
            u"WITH moved AS (SELECT ?1 AS id, ?2 AS position) UPDATE OR ABORT notes SET position = moved.position "
            "FROM moved WHERE notes.id = moved.id RETURNING notes.id"_s,
            {u"b"_s, 10.0});
    EXPECT_EQ(note(u"b"_s).value(u"position"_s), QVariant(10.0));
    EXPECT_EQ(clockColumns(note(u"b"_s)), stampedBy(m_executor));
    EXPECT_EQ(note(u"a"_s).value(u"hlc"_s), QVariant(u"old"_s));

    // Updating a tombstone leaves it deleted.
    execute(m_executor, u"DELETE FROM notes WHERE id = ?"_s, {u"a"_s});
    // The new assignments stand between the two bare placeholders. Because those were numbered
    // first, title stays ?1 and id stays ?2. The stamp of an UPDATE does not include is_deleted,
    // so writing to a tombstone does not bring the row back.
    execute(m_executor, u"UPDATE notes SET title = ? WHERE id = ?"_s, {u"Again"_s, u"a"_s});
    EXPECT_EQ(note(u"a"_s).value(u"is_deleted"_s), QVariant(qint64(1)));
}

TEST_F(CrdtExecutorTest, CreateTableEndsWithClockColumnsAndKeepsTheKey)
{
    execute(m_executor, u"CREATE TABLE IF NOT EXISTS note_versions (id TEXT NOT NULL, note_id TEXT NOT NULL, PRIMARY KEY (id))"_s);

    QStringList columns;
    QStringList keys;
    // pk is 0 for a column outside the primary key and otherwise its place in the key, counted
    // from 1.
    for (const auto &row : m_db.run(u"SELECT name, pk FROM pragma_table_info('note_versions')"_s)) {
        columns.append(row.value(u"name"_s).toString());
        if (row.value(u"pk"_s).toInt() > 0)
            keys.append(row.value(u"name"_s).toString());
    }
    // The clock columns follow the table's own columns but come before the PRIMARY KEY clause,
    // since SQLite takes no column after a table constraint.
    EXPECT_EQ(columns, QStringList({u"id"_s, u"note_id"_s, u"is_deleted"_s, u"hlc"_s, u"node_id"_s, u"modified"_s}));
    EXPECT_EQ(keys, QStringList({u"id"_s}));
    EXPECT_EQ(m_executor.touchedTables(), QStringList({u"note_versions"_s}));

    const auto info = m_db.run(u"SELECT dflt_value, \"notnull\" FROM pragma_table_info('note_versions') WHERE name = 'is_deleted'"_s);
    // SQLite reports a default as the text of its expression, hence the string "0" and not a
    // number.
    EXPECT_EQ(info.front().value(u"dflt_value"_s), QVariant(u"0"_s));
}

TEST_F(CrdtExecutorTest, OtherStatementsTouchNothing)
{
    execute(m_executor, u"CREATE INDEX idx_notes_title ON notes (title)"_s);
    execute(m_executor, u"SELECT * FROM notes WHERE id = ?"_s, {u"a"_s});
    EXPECT_TRUE(m_executor.touchedTables().isEmpty());
    EXPECT_EQ(m_db.calls().at(0).sql, u"CREATE INDEX idx_notes_title ON notes (title)"_s);
    // A SELECT has its placeholders numbered but gets no clock values and touches no table.
    EXPECT_EQ(m_db.calls().at(1).sql, u"SELECT * FROM notes WHERE id = ?1"_s);
    execute(m_executor, u"select count(*) from notes"_s);
    EXPECT_EQ(m_db.calls().at(2).sql, u"select count(*) from notes"_s);
    EXPECT_EQ(m_db.run(u"SELECT count(*) AS n FROM sqlite_schema WHERE name = 'idx_notes_title'"_s).front().value(u"n"_s),
              QVariant(qint64(1)));

    // Touched tables keep their first-touch order, once each.
    execute(m_executor, u"UPDATE folders SET name = 'x'"_s);
    // Matches no row, and folders is empty as well. A table counts as touched because a write to
    // it ran, not because rows changed.
    execute(m_executor, u"DELETE FROM notes WHERE 0"_s);
    execute(m_executor, u"UPDATE folders SET name = 'y'"_s);
    EXPECT_EQ(m_executor.touchedTables(), QStringList({u"folders"_s, u"notes"_s}));
}

TEST_F(CrdtExecutorTest, RefusedStatementsRunNothing)
{
    struct Case {
        QString sql;
        QString message;
    };
    // The message shows the statement as it was parsed, not as typed: keywords come in capitals
    // and the closing semicolon is gone. Two statements in one call are refused as a whole, so the
    // INSERT in front does not run either.
    const Case unsupported[] = {
        {u"BEGIN"_s, u"Unsupported statement: BEGIN.\nUse transaction() instead."_s},
        {u"begin immediate transaction;"_s, u"Unsupported statement: BEGIN IMMEDIATE TRANSACTION.\nUse transaction() instead."_s},
        {u"COMMIT"_s, u"Unsupported statement: COMMIT.\nUse transaction() instead."_s},
        {u"END"_s, u"Unsupported statement: END.\nUse transaction() instead."_s},
        {u"INSERT INTO notes (id, title) VALUES ('x', 'y'); DELETE FROM notes"_s,
         u"Unsupported statement: INSERT INTO notes (id, title) VALUES ('x', 'y'); DELETE FROM notes.\nSend one statement per call."_s},
    };
    for (const auto &c : unsupported) {
        // The exception is caught by hand because its message is compared too. One of another type
        // is not caught here and fails the test.
        try {
            execute(m_executor, c.sql);
            ADD_FAILURE() << "ran " << c.sql.toStdString();
        } catch (const UnsupportedStatementException &error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    try {
        // This form has no list of values to which a stamp could be added, and it is refused with
        // an exception type of its own.
        execute(m_executor, u"INSERT INTO notes DEFAULT VALUES"_s);
        ADD_FAILURE() << "ran DEFAULT VALUES";
    } catch (const UnimplementedFeatureException &error) {
        EXPECT_EQ(error.message(),
                  u"Unsupported data source: DEFAULT VALUES, please file an issue in the merrow project."_s);
    }
    EXPECT_TRUE(m_db.calls().isEmpty());
    EXPECT_TRUE(m_executor.touchedTables().isEmpty());
}

TEST_F(CrdtExecutorTest, UnparseableTextRunsAsWrittenWithItsArguments)
{
    const QString sql = u"CREATE INDEX IF NOT EXISTS idx_pos ON notes (position) WHERE position > ?"_s;
    EXPECT_THROW(execute(m_executor, sql, {1}), SqlException); // SQLite itself refuses the parameter
    // The text arrives unchanged, with its bare placeholder not numbered and the argument still
    // passed along.
    EXPECT_EQ(m_db.calls().back().sql, sql);
    EXPECT_EQ(m_db.calls().back().arguments, QVariantList({1}));

    execute(m_executor, u"PRAGMA user_version = 3"_s);
    EXPECT_EQ(m_db.run(u"PRAGMA user_version"_s).front().valueAt(0), QVariant(qint64(3)));
}

TEST_F(CrdtExecutorTest, FailingStatementPassesTheConnectionErrorOn)
{
    EXPECT_THROW(execute(m_executor, u"UPDATE missing SET a = 1"_s), SqlException);
    // A write that fails does not put its table on the touched list.
    EXPECT_TRUE(m_executor.touchedTables().isEmpty());
}

TEST_F(CrdtExecutorTest, QueryNumbersPlaceholdersAndReturnsTombstones)
{
    execute(m_executor, u"DELETE FROM notes WHERE id = ?"_s, {u"a"_s});
    // A query is not filtered: the deleted row comes back with is_deleted 1, so a caller who wants
    // live rows has to ask for them in the SQL.
    const SqlRows rows = syncWait(m_executor.query(u"SELECT id, is_deleted FROM notes WHERE id IN (?, ?) ORDER BY id"_s,
                                                   {u"a"_s, u"b"_s}));
    EXPECT_EQ(m_db.calls().back().sql, u"SELECT id, is_deleted FROM notes WHERE id IN (?1, ?2) ORDER BY id"_s);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), (SqlRow{{u"id"_s, u"a"_s}, {u"is_deleted"_s, qint64(1)}}));
    EXPECT_EQ(rows.at(1), (SqlRow{{u"id"_s, u"b"_s}, {u"is_deleted"_s, qint64(0)}}));
}

TEST_F(CrdtExecutorTest, TableExecutorAddsClockColumnsAndPassesNoArguments)
{
    // This executor sends SQL without arguments, whatever the caller passes, so values have to be
    // written into the statement itself.
    CrdtTableExecutor schema(m_db);
    execute(schema, u"CREATE TABLE notebooks (id TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (id))"_s, {u"ignored"_s});
    EXPECT_EQ(m_db.calls().back().sql,
              u"CREATE TABLE notebooks (id TEXT NOT NULL, name TEXT NOT NULL, is_deleted INTEGER DEFAULT 0, "
              "hlc TEXT NOT NULL, node_id TEXT NOT NULL, modified TEXT NOT NULL, PRIMARY KEY (id))"_s);
    EXPECT_TRUE(m_db.calls().back().arguments.isEmpty());

    const QString update = u"UPDATE notes SET title = 'Plain' WHERE id = 'a'"_s;
    execute(schema, update, {u"ignored"_s});
    EXPECT_EQ(m_db.calls().back().sql, update);
    EXPECT_TRUE(m_db.calls().back().arguments.isEmpty());
    // The UPDATE went through without a stamp, so the row keeps its old clock although its title
    // was written.
    EXPECT_EQ(note(u"a"_s).value(u"hlc"_s), QVariant(u"old"_s));

    // Transaction statements are refused here too, with the same exception type as in
    // CrdtExecutor.
    EXPECT_THROW(execute(schema, u"COMMIT"_s), UnsupportedStatementException);
}
