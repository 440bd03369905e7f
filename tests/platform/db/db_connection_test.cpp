/*
 * Tests the asynchronous database connection against real SQLCipher files: value conversion,
 * errors, ordering, closing and keys. The shared fixture supplies the connection m_db; calls on it
 * return tasks that a worker completes in the order they were made. The tests await a task with
 * syncWait(), or use sqlError() where the statement is expected to fail. Several then read the
 * table again, or close and reopen the file, to show what was really stored.
 */
#include "db_test_support.h"

#include <QDateTime>
#include <QTemporaryFile>

#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <vector>

using namespace orvane;
using namespace orvane::test;

namespace {

// Sends file descriptor 2 to a temporary file for its lifetime, so a test can see what a library
// wrote to stderr.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        // Text still buffered belongs to the real stderr, so it is written out before descriptor 2
        // is redirected.
        fflush(stderr);
        m_saved = dup(2);
        // Works on the descriptor, not on the stream, so that output a C library writes directly
        // to descriptor 2 is caught as well.
        dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QByteArray take()
    {
        restore();
        // Descriptor 2 was a duplicate of this file's descriptor and shares its position, which
        // the writes have moved to the end.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        // A value of -1 means stderr is already back in place, so the destructor does nothing
        // after take(). If a test throws before take(), the destructor restores it.
        if (m_saved < 0)
            return;
        fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

QByteArray readAll(const QString &file)
{
    QFile f(file);
    // A file that can't be opened reads as empty, so a caller comparing contents must first check
    // that it got some.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

using DbConnectionTest = DbTest;

TEST_F(DbConnectionTest, ArgumentsBindAndColumnsReadBackByType)
{
    struct Case {
        const char *name;
        QVariant argument;
        const char *sqliteType;
        QVariant expected;
    };
    // Integer types come back as qint64 whatever went in. The int64 case is one past 2^53 in size,
    // which a double can't hold, so a detour through double would change it. The blob has a zero
    // byte in the middle, which would cut it short if its length were not passed along.
    const std::vector<Case> cases = {
        {"invalid", QVariant(), "null", QVariant()},
        {"typed null", QVariant(QMetaType::fromType<QString>()), "null", QVariant()},
        {"bool", true, "integer", QVariant::fromValue<qint64>(1)},
        {"int", 42, "integer", QVariant::fromValue<qint64>(42)},
        {"uint", 7u, "integer", QVariant::fromValue<qint64>(7)},
        {"int64", QVariant::fromValue<qint64>(-9007199254740993LL), "integer",
         QVariant::fromValue<qint64>(-9007199254740993LL)},
        {"double", 1.25, "real", 1.25},
        {"text", QStringLiteral("héllo ✓ 🎙"), "text", QStringLiteral("héllo ✓ 🎙")},
        {"empty text", QString(), "text", QString()},
        {"blob", QByteArray("a\0b", 3), "blob", QByteArray("a\0b", 3)},
        {"empty blob", QByteArray(), "blob", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same parameter is used twice, so one call shows both the value read back and the
        // type SQLite stored it as.
        const auto rows = syncWait(m_db.query(QStringLiteral("SELECT ?1 AS v, typeof(?1) AS t"), {c.argument}));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value(QStringLiteral("t")).toString(), QString::fromLatin1(c.sqliteType));
        const auto value = rows[0].value(QStringLiteral("v"));
        // Compared separately because QVariant treats numbers of different types as equal: an int
        // 42 would pass the value check alone.
        EXPECT_EQ(value.metaType(), c.expected.metaType());
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(DbConnectionTest, RowsKeepTheStatementsColumnOrderAndPlaceholdersBindByPosition)
{
    syncWait(m_db.execute(QStringLiteral("CREATE TABLE t (a TEXT, b TEXT)")));
    // The numbers decide, not the order in the text: ?2 takes the second argument, so column a
    // gets "A" and column b gets "B".
    syncWait(m_db.execute(QStringLiteral("INSERT INTO t (a, b) VALUES (?2, ?1)"),
                          {QStringLiteral("B"), QStringLiteral("A")}));
    syncWait(m_db.execute(QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?)"),
                          {QStringLiteral("A2"), QStringLiteral("B2")}));

    const auto rows = syncWait(m_db.query(QStringLiteral("SELECT b, a FROM t ORDER BY rowid")));
    ASSERT_EQ(rows.size(), 2);
    // The query asks for b before a, the reverse of the table, and the row has to follow the
    // query.
    EXPECT_EQ(rows[0].columns(), QStringList({QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(rows[0].values(), QVariantList({QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(rows[1].values(), QVariantList({QStringLiteral("B2"), QStringLiteral("A2")}));
}

TEST_F(DbConnectionTest, FailingStatementsThrowAndTheConnectionStaysUsable)
{
    syncWait(m_db.execute(QStringLiteral("CREATE TABLE t (id TEXT PRIMARY KEY)")));
    syncWait(m_db.execute(QStringLiteral("INSERT INTO t VALUES ('x')")));

    auto syntax = sqlError(m_db.query(QStringLiteral("SELEC 1")));
    ASSERT_TRUE(syntax);
    EXPECT_EQ(syntax->code(), SQLITE_ERROR);
    EXPECT_TRUE(syntax->message().contains(QStringLiteral("syntax error"))) << syntax->what();

    auto duplicate = sqlError(m_db.execute(QStringLiteral("INSERT INTO t VALUES ('x')")));
    ASSERT_TRUE(duplicate);
    // The full code is SQLITE_CONSTRAINT_PRIMARYKEY, 1555; its low byte is the primary code, 19,
    // SQLITE_CONSTRAINT.
    EXPECT_EQ(duplicate->primaryCode(), SQLITE_CONSTRAINT);
    EXPECT_EQ(duplicate->code(), SQLITE_CONSTRAINT_PRIMARYKEY);

    // Refused before anything runs: a wrong argument count, a type SQLite cannot store, and a
    // second statement next to arguments.
    auto count = sqlError(m_db.execute(QStringLiteral("INSERT INTO t VALUES (?1)"), {1, 2}));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->code(), SQLITE_RANGE);
    auto type = sqlError(m_db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QDateTime::currentDateTime()}));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->code(), SQLITE_MISMATCH);
    auto script = sqlError(m_db.execute(QStringLiteral("INSERT INTO t VALUES (?); INSERT INTO t VALUES ('z')"),
                                        {QStringLiteral("y")}));
    ASSERT_TRUE(script);
    EXPECT_EQ(script->code(), SQLITE_MISUSE);
    auto twoQueries = sqlError(m_db.query(QStringLiteral("SELECT 1; DELETE FROM t")));
    ASSERT_TRUE(twoQueries);
    EXPECT_EQ(twoQueries->code(), SQLITE_MISUSE);

    // Just the first row is left: none of the refused statements, nor the second halves of the two
    // scripts, changed the table.
    EXPECT_EQ(column(QStringLiteral("SELECT id AS v FROM t")), QStringList({QStringLiteral("x")}));
}

TEST_F(DbConnectionTest, ExecuteReportsItsOwnChangesAndRunsScripts)
{
    const auto created = syncWait(m_db.execute(
        QStringLiteral("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);\n-- done\n")));
    // Changes add up over the whole script: two inserts make 2, and the second number matches the
    // rowid of the last row. The comment after the final semicolon is accepted and counts for
    // nothing.
    EXPECT_EQ(created, (ExecResult{2, 2}));

    const auto updated = syncWait(m_db.execute(QStringLiteral("UPDATE t SET n = n + 10")));
    EXPECT_EQ(updated.changes, 2);

    // SQLite's own count would still say 2 here.
    const auto index = syncWait(m_db.execute(QStringLiteral("CREATE INDEX t_n ON t (n)")));
    EXPECT_EQ(index.changes, 0);

    const auto inserted = syncWait(m_db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {3}));
    // One change for this call alone, not added to the earlier ones, and the new row is the third
    // in the table.
    EXPECT_EQ(inserted, (ExecResult{1, 3}));
}

TEST_F(DbConnectionTest, Fts5TablesWork)
{
    // note_id is UNINDEXED: stored and returned with a match, but not searched itself.
    syncWait(m_db.execute(QStringLiteral("CREATE VIRTUAL TABLE notes_fts USING fts5(note_id UNINDEXED, title, body)")));
    syncWait(m_db.execute(QStringLiteral("INSERT INTO notes_fts (note_id, title, body) VALUES (?, ?, ?)"),
                          {QStringLiteral("n1"), QStringLiteral("Groceries"), QStringLiteral("apples\noat milk")}));
    syncWait(m_db.execute(QStringLiteral("INSERT INTO notes_fts (note_id, title, body) VALUES (?, ?, ?)"),
                          {QStringLiteral("n2"), QStringLiteral("Standup"), QStringLiteral("release notes")}));

    EXPECT_EQ(column(QStringLiteral("SELECT note_id AS v FROM notes_fts WHERE notes_fts MATCH 'milk'")),
              QStringList({QStringLiteral("n1")}));
}

TEST_F(DbConnectionTest, CallsRunInTheOrderMadeWithoutWaitingForEachOther)
{
    syncWait(m_db.execute(QStringLiteral("CREATE TABLE t (n INTEGER)")));
    // The tasks are kept without being awaited, so the calls pile up behind one another on the
    // worker.
    std::vector<QCoro::Task<ExecResult>> pending;
    for (int i = 0; i < 50; ++i)
        pending.push_back(m_db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {i}));
    // The calls went to the worker; none of them held up this thread.
    EXPECT_FALSE(pending.back().isReady());
    // Made after the inserts and before any of them was awaited. Reading by rowid shows the order
    // in which they ran, which should give 0,1,2 and so on up to 49.
    auto read = m_db.query(QStringLiteral("SELECT group_concat(n) AS v FROM (SELECT n FROM t ORDER BY rowid)"));

    QStringList expected;
    for (int i = 0; i < 50; ++i)
        expected.append(QString::number(i));
    EXPECT_EQ(syncWait(std::move(read)).at(0).value(QStringLiteral("v")).toString(), expected.join(u','));
    // The query was the last call, so once it has finished the inserts must have finished too,
    // without a wait of their own.
    for (auto &task : pending)
        EXPECT_TRUE(task.isReady());
}

TEST_F(DbConnectionTest, CloseRunsPendingCallsFirstAndLaterCallsFail)
{
    syncWait(m_db.execute(QStringLiteral("CREATE TABLE t (n INTEGER)")));
    // Not awaited on purpose: closing has to finish it first. The count of 1 after reopening shows
    // that the row reached the file.
    auto last = m_db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    syncWait(m_db.close());
    EXPECT_TRUE(last.isReady());

    auto closed = sqlError(m_db.query(QStringLiteral("SELECT 1")));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code(), SQLITE_MISUSE);
    syncWait(m_db.close()); // closing twice is harmless

    openKeyed(m_db, path(QStringLiteral("test.db")), QStringLiteral("test key"));
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) AS v FROM t")), QStringList({QStringLiteral("1")}));
}

TEST_F(DbConnectionTest, DestroyingAnOpenConnectionClosesIt)
{
    const auto file = path(QStringLiteral("other.db"));
    {
        DbConnection db;
        openKeyed(db, file, QStringLiteral("k"));
        syncWait(db.execute(QStringLiteral("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (5)")));
        // Makes sure the log file exists while the connection is open; otherwise its absence after
        // the block would prove nothing.
        ASSERT_TRUE(QFile::exists(file + QStringLiteral("-wal")));
    }
    // The last connection to close checkpoints the write-ahead log and removes it.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    DbConnection db;
    openKeyed(db, file, QStringLiteral("k"));
    EXPECT_EQ(syncWait(db.query(QStringLiteral("SELECT n FROM t"))).at(0).value(QStringLiteral("n")),
              QVariant::fromValue<qint64>(5));
    syncWait(db.close());
}

TEST_F(DbConnectionTest, OpeningWithoutAUsableFileFailsClearly)
{
    // Plain SQLite takes an empty name as a request for a temporary database. Here it must fail
    // like the path whose folder doesn't exist.
    for (const auto &file : {path(QStringLiteral("missing/folder/x.db")), QString()}) {
        SCOPED_TRACE(file.toStdString());
        DbConnection db;
        auto error = sqlError(db.open(file));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->primaryCode(), SQLITE_CANTOPEN);
        EXPECT_FALSE(error->message().isEmpty());
    }
}

TEST_F(DbConnectionTest, AnotherKeyFailsAsNotADatabaseQuietlyAndLeavesTheFileAlone)
{
    syncWait(m_db.execute(QStringLiteral("CREATE TABLE t (n INTEGER)")));
    syncWait(m_db.execute(QStringLiteral("INSERT INTO t VALUES (1)")));
    // Closed before the file is read, so the bytes kept for comparison are those of a database
    // nobody has open.
    syncWait(m_db.close());
    const auto file = path(QStringLiteral("test.db"));
    const auto before = readAll(file);
    ASSERT_FALSE(before.isEmpty());

    // Starts before the second connection opens and ends after it closes, so messages from
    // opening, keying, failing and closing are all caught.
    StderrCapture stderrCapture;
    DbConnection other;
    syncWait(other.open(file));
    // Setting the key does not read the file, so this succeeds with a wrong key too. The mismatch
    // shows at the first statement that needs a page, the journal_mode query below.
    syncWait(other.execute(QStringLiteral("PRAGMA key = 'another key'")));
    auto error = sqlError(other.query(QStringLiteral("PRAGMA journal_mode = WAL")));
    syncWait(other.close());
    const auto written = stderrCapture.take();

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), SQLITE_NOTADB);
    EXPECT_TRUE(QString::fromUtf8(error->what()).contains(QStringLiteral("file is not a database"))) << error->what();
    EXPECT_TRUE(written.isEmpty()) << written.toStdString();
    // Byte for byte the same: the failed attempt must not have written to the file, and the right
    // key must still open it below.
    EXPECT_EQ(readAll(file), before);

    openKeyed(m_db, file, QStringLiteral("test key"));
    EXPECT_EQ(column(QStringLiteral("SELECT n AS v FROM t")), QStringList({QStringLiteral("1")}));
}

using ReviewFixDbConnectionTest = DbTest;

// With SQLite's legacy reading, "missing" silently became the text 'missing' when no column had
// that name; every connection reads it as a name only.
TEST_F(ReviewFixDbConnectionTest, DoubleQuotedTextIsAlwaysAName)
{
    syncWait(m_db.execute(QStringLiteral("CREATE TABLE t (a TEXT)")));
    syncWait(m_db.execute(QStringLiteral("INSERT INTO t VALUES ('x')")));
    // Covers queries and changes as well as index and table definitions, since SQLite switches the
    // legacy reading separately for those two groups.
    const QString statements[] = {
        QStringLiteral("SELECT \"missing\" FROM t"),
        QStringLiteral("UPDATE t SET a = \"missing\""),
        QStringLiteral("CREATE INDEX t_missing ON t (\"missing\")"),
        QStringLiteral("CREATE TABLE u (b TEXT DEFAULT 'b' CHECK (b <> \"missing\"))"),
    };
    for (const auto &sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        try {
            syncWait(m_db.execute(sql));
            // Does not end the test, so the remaining statements are still tried when one of them
            // wrongly runs.
            ADD_FAILURE() << "ran";
        } catch (const SqlException &error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("no such column"))) << error.what();
        }
    }
    // The other half of the rule: a quoted name that does exist gives the column's value, "x", and
    // not the text "a".
    const SqlRows named = syncWait(m_db.query(QStringLiteral("SELECT \"a\" FROM t")));
    EXPECT_EQ(named.front().valueAt(0), QVariant(QStringLiteral("x")));
}
