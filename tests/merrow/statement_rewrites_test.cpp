/*
 * Checks that a replicated store still treats repeated or similar statements correctly when their
 * texts or tables have been seen before. The fixture creates the table through a
 * CrdtTableExecutor, then opens the store over the same connection. Writes and merges go through
 * the store, while note() reads the stored row straight from the connection, so the assertions see
 * the replication columns as they really are.
 */
#include "core/data/executor_api.h"
#include "merrow/crdt_table_executor.h"
#include "merrow/merrow.h"
#include "platform/db/db_connection.h"
#include "platform/time/fake_time.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNode = u"4f0c2a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f"_s;
const QString kPeer = u"9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"_s;

// Names the one table and its key in code, so the store works with notes and id whatever else the
// database holds.
class OneTableStore final : public Merrow
{
public:
    using Merrow::Merrow;
    QCoro::Task<QStringList> getTables() override { co_return QStringList{u"notes"_s}; }
    QCoro::Task<QStringList> getTableKeys(QString) override { co_return QStringList{u"id"_s}; }
};

// A store over a real file with one replicated table; the same statement texts go through it
// again and again, as the repository's constants do.
class StoreSpeedRewrites : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        syncWait(m_connection.open(path(u"store.db"_s)));
        // SQLCipher needs the key before the first statement that touches the file, so this comes
        // ahead of the table.
        syncWait(m_connection.execute(u"PRAGMA key = 'rewrite test'"_s));
        ExecutorApi plain(m_connection);
        CrdtTableExecutor schema(plain);
        // The text declares three columns, yet note() also reads is_deleted and hlc: running it
        // through CrdtTableExecutor is what adds them.
        syncWait(schema.execute(u"CREATE TABLE notes (id TEXT NOT NULL, title TEXT NOT NULL, "
                                "position REAL NOT NULL DEFAULT 0, PRIMARY KEY (id))"_s));
        m_store = std::make_unique<OneTableStore>(std::make_unique<ExecutorApi>(m_connection));
        syncWait(m_store->init(kNode));
    }
    void TearDown() override
    {
        // The store's executor refers to m_connection, so the store goes before the connection
        // closes.
        m_store.reset();
        syncWait(m_connection.close());
    }

    // Goes around the store on purpose, so a row marked as deleted is still returned. An unknown
    // id gives an empty row.
    SqlRow note(const QString &id)
    {
        const SqlRows found = syncWait(
            m_connection.query(u"SELECT title, position, is_deleted, hlc FROM notes WHERE id = ?1"_s, {id}));
        return found.isEmpty() ? SqlRow() : found.front();
    }

    ScopedFakeTime m_time;
    DbConnection m_connection;
    std::unique_ptr<OneTableStore> m_store;
};

TEST_F(StoreSpeedRewrites, ATextWrittenAgainIsStampedWithItsOwnClockEachTime)
{
    const QString insert = u"INSERT INTO notes (id, title) VALUES (?, ?)"_s;
    const QString rename = u"UPDATE notes SET title = ? WHERE id = ?"_s;
    const QString remove = u"DELETE FROM notes WHERE id = ?"_s;
    QStringList clocks;
    for (const QString &id : {u"a"_s, u"b"_s}) {
        syncWait(m_store->execute(insert, {id, u"New"_s}));
        clocks.append(note(id).value(u"hlc"_s).toString());
        syncWait(m_store->execute(rename, {u"Renamed"_s, id}));
        clocks.append(note(id).value(u"hlc"_s).toString());
        // The delete keeps the row: it sets is_deleted to 1, moves the clock on and leaves the
        // title as it was.
        syncWait(m_store->execute(remove, {id}));
        clocks.append(note(id).value(u"hlc"_s).toString());
        EXPECT_EQ(note(id).value(u"title"_s), QVariant(u"Renamed"_s));
        EXPECT_EQ(note(id).value(u"is_deleted"_s), QVariant(qint64(1)));
    }
    // Two ids with three writes each give six clocks. A stamp carried over from an earlier run of
    // the same text would shrink the set to five or fewer.
    EXPECT_EQ(QSet<QString>(clocks.cbegin(), clocks.cend()).size(), clocks.size()) << clocks.join(u", "_s).toStdString();
    EXPECT_EQ(clocks.last(), m_store->canonicalTime().toString());

    // A read sent again is numbered again as the first time.
    for (int i = 0; i < 2; ++i) {
        // Row b is already marked as deleted and is still found. With the two placeholders
        // numbered the wrong way round, no row would match.
        const SqlRows read = syncWait(m_store->query(u"SELECT id FROM notes WHERE title = ? AND id = ?"_s,
                                                      {u"Renamed"_s, u"b"_s}));
        EXPECT_EQ(read.size(), 1);
    }
}

TEST_F(StoreSpeedRewrites, RecordsOfOneTableWithOtherColumnListsMergeEachByTheirOwn)
{
    const Hlc clock(FakeClock::kDefaultStartMicros + 1000, 0, kPeer);
    CrdtChangeset changeset;
    // Four shapes in a row: a sets the column order, b has the same columns in another order, c
    // leaves out position, and d returns to the order of a. A statement reused for the table name
    // alone would put b's values in the wrong columns.
    changeset.insert(
        u"notes"_s,
        {SqlRow{{u"id"_s, u"a"_s}, {u"title"_s, u"Full"_s}, {u"position"_s, 1.0}, {u"hlc"_s, QVariant::fromValue(clock)}},
         SqlRow{{u"title"_s, u"Reordered"_s}, {u"hlc"_s, QVariant::fromValue(clock)}, {u"position"_s, 2.0}, {u"id"_s, u"b"_s}},
         SqlRow{{u"id"_s, u"c"_s}, {u"title"_s, u"Short"_s}, {u"hlc"_s, QVariant::fromValue(clock)}},
         SqlRow{{u"id"_s, u"d"_s}, {u"title"_s, u"Full again"_s}, {u"position"_s, 4.0}, {u"hlc"_s, QVariant::fromValue(clock)}}});
    syncWait(m_store->merge(changeset));
    EXPECT_EQ(note(u"a"_s).value(u"title"_s), QVariant(u"Full"_s));
    EXPECT_EQ(note(u"a"_s).value(u"position"_s), QVariant(1.0));
    EXPECT_EQ(note(u"b"_s).value(u"title"_s), QVariant(u"Reordered"_s));
    EXPECT_EQ(note(u"b"_s).value(u"position"_s), QVariant(2.0));
    // Record c brought no position, so the column's default of 0 applies rather than the 2.0 of
    // the record before it.
    EXPECT_EQ(note(u"c"_s).value(u"position"_s), QVariant(0.0));
    EXPECT_EQ(note(u"d"_s).value(u"position"_s), QVariant(4.0));
    EXPECT_EQ(note(u"d"_s).value(u"hlc"_s), QVariant(clock.toString()));
}

} // namespace
