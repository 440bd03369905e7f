#include "db_test_support.h"

#include "platform/db/statement_cache.h"

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

class StoreSpeedStatementCache : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        syncWait(m_db.execute(u"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT UNIQUE)"_s));
    }

    qsizetype kept() { return syncWait(m_db.cachedStatementCount()); }

    void insert(const QString &value)
    {
        syncWait(m_db.execute(u"INSERT INTO t (v) VALUES (?1)"_s, {value}));
    }
};

TEST_F(StoreSpeedStatementCache, ATextSentAgainReusesItsStatement)
{
    const qsizetype before = kept();
    insert(u"a"_s);
    insert(u"b"_s);
    insert(u"c"_s);
    EXPECT_EQ(kept(), before + 1);
    // Reused reads give every row each time: the statement starts over.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(column(u"SELECT v FROM t ORDER BY v"_s), QStringList({u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(kept(), before + 2);
    // The count of changes and the last rowid come from the reused statement's own run.
    EXPECT_EQ(syncWait(m_db.execute(u"UPDATE t SET v = v || ?1 WHERE v < 'c'"_s, {u"!"_s})), (ExecResult{2, 3}));
    EXPECT_EQ(syncWait(m_db.execute(u"UPDATE t SET v = v || ?1 WHERE v < 'c'"_s, {u"?"_s})), (ExecResult{2, 3}));
}

TEST_F(StoreSpeedStatementCache, PragmasScriptsAndSchemaChangesAreNotKept)
{
    const qsizetype before = kept();
    syncWait(m_db.query(u"PRAGMA user_version"_s));
    syncWait(m_db.execute(u"  pragma user_version = 3"_s));
    syncWait(m_db.execute(u"INSERT INTO t (v) VALUES ('x'); INSERT INTO t (v) VALUES ('y')"_s));
    EXPECT_EQ(kept(), before);
    insert(u"z"_s);
    ASSERT_EQ(kept(), before + 1);
    // Nor is a statement that changes the schema: it empties the cache instead.
    syncWait(m_db.execute(u"CREATE INDEX i ON t (v)"_s));
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(column(u"SELECT v FROM t ORDER BY v"_s), QStringList({u"x"_s, u"y"_s, u"z"_s}));
}

TEST_F(StoreSpeedStatementCache, AFailingStatementIsDroppedAndPreparedAfresh)
{
    insert(u"a"_s);
    const qsizetype withInsert = kept();
    // The same text breaks the unique constraint: its statement goes.
    EXPECT_TRUE(sqlError(m_db.execute(u"INSERT INTO t (v) VALUES (?1)"_s, {u"a"_s})).has_value());
    EXPECT_EQ(kept(), withInsert - 1);
    insert(u"b"_s);
    EXPECT_EQ(kept(), withInsert);

    // A kept read given the wrong number of arguments goes too, and runs again when called right.
    EXPECT_EQ(syncWait(m_db.query(u"SELECT v FROM t WHERE v = ?1"_s, {u"b"_s})).size(), 1);
    const qsizetype withRead = kept();
    EXPECT_TRUE(sqlError(m_db.query(u"SELECT v FROM t WHERE v = ?1"_s, {u"b"_s, u"c"_s})).has_value());
    EXPECT_EQ(kept(), withRead - 1);
    EXPECT_EQ(syncWait(m_db.query(u"SELECT v FROM t WHERE v = ?1"_s, {u"a"_s})).size(), 1);
    EXPECT_EQ(column(u"SELECT v FROM t ORDER BY v"_s), QStringList({u"a"_s, u"b"_s}));
}

TEST_F(StoreSpeedStatementCache, ASchemaChangeEmptiesTheCache)
{
    insert(u"a"_s);
    EXPECT_EQ(syncWait(m_db.query(u"SELECT * FROM t"_s)).front().columns(), QStringList({u"id"_s, u"v"_s}));
    ASSERT_GT(kept(), 0);
    syncWait(m_db.execute(u"ALTER TABLE t ADD COLUMN w TEXT DEFAULT 'new'"_s));
    EXPECT_EQ(kept(), 0);
    // Run again, a text gets its statement planned for the new schema.
    EXPECT_EQ(syncWait(m_db.query(u"SELECT * FROM t"_s)).front(),
              (SqlRow{{u"id"_s, qint64(1)}, {u"v"_s, u"a"_s}, {u"w"_s, u"new"_s}}));
    // A change inside a script counts as well.
    syncWait(m_db.execute(u"INSERT INTO t (v) VALUES ('b'); DROP INDEX IF EXISTS no_such_index"_s));
    EXPECT_EQ(kept(), 0);
}

TEST_F(StoreSpeedStatementCache, TheCacheIsBoundedAndClosingFinalizesIt)
{
    for (qsizetype i = 0; i < StatementCache::kCapacity + 20; ++i)
        syncWait(m_db.query(u"SELECT %1 AS v"_s.arg(i)));
    EXPECT_EQ(kept(), StatementCache::kCapacity);
    // The least recently used went first: the newest still run as before.
    EXPECT_EQ(column(u"SELECT %1 AS v"_s.arg(StatementCache::kCapacity + 19)),
              QStringList({QString::number(StatementCache::kCapacity + 19)}));

    syncWait(m_db.close());
    openKeyed(m_db, path(u"test.db"_s), u"test key"_s);
    EXPECT_EQ(kept(), 0);
    EXPECT_EQ(column(u"SELECT v FROM t"_s), QStringList());
}

} // namespace
