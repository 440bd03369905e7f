/*
 * Checks what lands in the database, and in which order, when transactions, nested transactions,
 * batches and statement groups on one connection succeed, fail or overlap. Every test starts from
 * an empty table whose text primary key turns a repeated value into an easy failing statement.
 * Bodies write through the executor or batch they are handed, while calls made on the connection
 * itself during a transaction have to wait for it. Reading the table back in rowid order
 * afterwards shows which writes survived and the order they ran in.
 */
#include "db_test_support.h"

#include <sqlcipher/sqlite3.h>

#include <optional>
#include <stdexcept>

using namespace orvane;
using namespace orvane::test;

namespace {

// A type of its own lets a test tell the body's exception, rethrown unchanged, from an
// SqlException raised by a statement.
class BodyFailed : public std::runtime_error
{
public:
    BodyFailed()
        : std::runtime_error("body failed")
    {
    }
};

} // namespace

class DbTransactionTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        syncWait(m_db.execute(QStringLiteral("CREATE TABLE t (v TEXT PRIMARY KEY)")));
    }
    // A text primary key leaves the table its separate rowid, so this order is the order of
    // insertion, not of the text.
    QStringList rows() { return column(QStringLiteral("SELECT v FROM t ORDER BY rowid")); }
};

TEST_F(DbTransactionTest, OutsideCallWaitsForTheTransactionAndSurvivesItsRollback)
{
    // Declared out here because the body creates the task but must not await it: the call waits
    // for the transaction to end, and the transaction waits for its body.
    std::optional<QCoro::Task<ExecResult>> outside;
    QStringList seenInside;
    auto transaction = m_db.transaction([&](DbExecutor &tx) -> QCoro::Task<void> {
        co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('a1')"));
        // Goes through the connection rather than `tx`, so it is not part of the transaction
        // although it is made between two of its inserts.
        outside.emplace(m_db.execute(QStringLiteral("INSERT INTO t VALUES ('b')")));
        co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('a2')"));
        for (const auto &row : co_await tx.query(QStringLiteral("SELECT v FROM t ORDER BY rowid")))
            seenInside.append(row.value(QStringLiteral("v")).toString());
        throw BodyFailed();
    });
    EXPECT_THROW(syncWait(std::move(transaction)), BodyFailed);

    // 'b' is absent here, so the outside insert did not slip in between 'a1' and 'a2'.
    EXPECT_EQ(seenInside, QStringList({QStringLiteral("a1"), QStringLiteral("a2")}));
    ASSERT_TRUE(outside);
    EXPECT_EQ(syncWait(std::move(*outside)).changes, 1);
    // The rollback took 'a1' and 'a2' with it; 'b' ran afterwards and stays.
    EXPECT_EQ(rows(), QStringList({QStringLiteral("b")}));
}

TEST_F(DbTransactionTest, CommitsInEveryModeAndReadsItsOwnWrites)
{
    for (auto mode : {TransactionMode::Deferred, TransactionMode::Immediate, TransactionMode::Exclusive}) {
        // Each mode needs its own value, since all three rows stay in the table and a repeat would
        // break the primary key.
        const auto value = QStringLiteral("m%1").arg(static_cast<int>(mode));
        qint64 seen = 0;
        syncWait(m_db.transaction(
            [&](DbExecutor &tx) -> QCoro::Task<void> {
                const QVariantList args{value};
                co_await tx.execute(QStringLiteral("INSERT INTO t VALUES (?)"), args);
                const auto count = co_await tx.query(QStringLiteral("SELECT count(*) AS n FROM t WHERE v = ?"), args);
                // Read before the commit, so a count of 1 shows the transaction seeing its own
                // uncommitted row.
                seen = count.at(0).value(QStringLiteral("n")).toLongLong();
            },
            mode));
        EXPECT_EQ(seen, 1);
    }
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(DbTransactionTest, FailingBodyOrStatementRollsBackAndRethrows)
{
    EXPECT_THROW(syncWait(m_db.transaction([](DbExecutor &tx) -> QCoro::Task<void> {
                     co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('a')"));
                     throw BodyFailed();
                 })),
                 BodyFailed);

    auto error = sqlError(m_db.transaction([](DbExecutor &tx) -> QCoro::Task<void> {
        co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('b')"));
        // The repeat breaks the primary key, and the first 'b', which had succeeded, must go with
        // it.
        co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('b')"));
    }));
    ASSERT_TRUE(error);
    // SQLite reports an extended code here, 1555 for a primary key, whose low byte is the primary
    // code: 1555 & 255 = 19, SQLITE_CONSTRAINT.
    EXPECT_EQ(error->primaryCode(), SQLITE_CONSTRAINT);

    EXPECT_EQ(rows(), QStringList());
    // The gate is free again and the connection is out of the failed transaction.
    syncWait(m_db.transaction([](DbExecutor &tx) -> QCoro::Task<void> {
        co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('c')"));
    }));
    EXPECT_EQ(rows(), QStringList({QStringLiteral("c")}));
}

TEST_F(DbTransactionTest, FailedCommitRollsBackInsteadOfLeavingTheTransactionOpen)
{
    syncWait(m_db.execute(QStringLiteral("PRAGMA foreign_keys = ON; CREATE TABLE child "
                                         "(parent TEXT REFERENCES t (v) DEFERRABLE INITIALLY DEFERRED)")));
    auto error = sqlError(m_db.transaction([](DbExecutor &tx) -> QCoro::Task<void> {
        co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('kept only if committed')"));
        co_await tx.execute(QStringLiteral("INSERT INTO child VALUES ('no such parent')"));
    }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), SQLITE_CONSTRAINT_FOREIGNKEY);
    // SQLite keeps a transaction open when its commit fails on a deferred key, so the empty table
    // depends on an explicit rollback.
    EXPECT_EQ(rows(), QStringList());
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) AS v FROM child")), QStringList({QStringLiteral("0")}));
}

TEST_F(DbTransactionTest, NestedTransactionUndoesOnlyItsOwnWork)
{
    syncWait(m_db.transaction([](DbExecutor &tx) -> QCoro::Task<void> {
        co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('outer')"));
        try {
            // The inner body's exception undoes 'dropped' and reaches the outer body, which
            // catches it; uncaught, it would roll back 'outer' as well.
            co_await tx.transaction([](DbExecutor &inner) -> QCoro::Task<void> {
                co_await inner.execute(QStringLiteral("INSERT INTO t VALUES ('dropped')"));
                throw BodyFailed();
            });
        } catch (const BodyFailed &) {
        }
        co_await tx.transaction([](DbExecutor &inner) -> QCoro::Task<void> {
            co_await inner.execute(QStringLiteral("INSERT INTO t VALUES ('kept')"));
        });
    }));
    EXPECT_EQ(rows(), QStringList({QStringLiteral("outer"), QStringLiteral("kept")}));
}

TEST_F(DbTransactionTest, BatchRunsInOrderAllOrNothing)
{
    // Statements are queued without being awaited, so the failure shows up on the batch's task.
    // The second insert repeats 'one', which undoes the first and keeps 'three' out.
    auto failed = sqlError(m_db.executeBatch([](DbBatch &batch) {
        batch.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("one")});
        batch.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("one")});
        batch.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("three")});
    }));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->primaryCode(), SQLITE_CONSTRAINT);
    EXPECT_EQ(rows(), QStringList());

    // A body that awaits before queuing; the update only matches when it runs after the insert.
    syncWait(m_db.executeBatch([](DbBatch &batch) -> QCoro::Task<void> {
        batch.execute(QStringLiteral("INSERT INTO t VALUES ('x')"));
        co_return;
    }));
    syncWait(m_db.executeBatch([](DbBatch &batch) {
        batch.execute(QStringLiteral("INSERT INTO t VALUES ('y')"));
        batch.execute(QStringLiteral("UPDATE t SET v = 'z' WHERE v = 'y'"));
    }));
    EXPECT_EQ(rows(), QStringList({QStringLiteral("x"), QStringLiteral("z")}));
}

TEST_F(DbTransactionTest, BatchAndTransactionsMadeDuringATransactionRunAfterItInOrder)
{
    std::optional<QCoro::Task<void>> batch;
    std::optional<QCoro::Task<void>> second;
    auto first = m_db.transaction([&](DbExecutor &tx) -> QCoro::Task<void> {
        // Both tasks are made before the transaction's own insert, yet 'first' must get the lowest
        // rowid.
        batch.emplace(m_db.executeBatch(
            [](DbBatch &b) { b.execute(QStringLiteral("INSERT INTO t VALUES ('batch')")); }));
        second.emplace(m_db.transaction([](DbExecutor &tx2) -> QCoro::Task<void> {
            co_await tx2.execute(QStringLiteral("INSERT INTO t VALUES ('second')"));
        }));
        co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('first')"));
    });
    syncWait(std::move(first));
    syncWait(std::move(*batch));
    syncWait(std::move(*second));
    EXPECT_EQ(rows(), QStringList({QStringLiteral("first"), QStringLiteral("batch"), QStringLiteral("second")}));
}

TEST_F(DbTransactionTest, StatementsSentTogetherInsideATransactionLandWholeOrNotAtAll)
{
    syncWait(m_db.transaction([](DbExecutor &tx) -> QCoro::Task<void> {
        co_await tx.execute(QStringLiteral("INSERT INTO t VALUES ('before')"));
        const QString insert = QStringLiteral("INSERT INTO t VALUES (?)");
        bool failed = false;
        try {
            // 'a' is new but 'before' is already in the table, so the group fails as a whole and
            // 'a' is undone. The earlier 'before' row is not part of the group and stays.
            auto running = tx.executeAll({{insert, {QStringLiteral("a")}}, {insert, {QStringLiteral("before")}}});
            co_await running;
        } catch (const SqlException &) {
            failed = true;
        }
        EXPECT_TRUE(failed);
        // The transaction goes on after the failed group; a later group of it lands.
        auto landing = tx.executeAll({{insert, {QStringLiteral("b")}}, {insert, {QStringLiteral("c")}}});
        co_await landing;
    }));
    EXPECT_EQ(rows(), QStringList({QStringLiteral("before"), QStringLiteral("b"), QStringLiteral("c")}));
}
