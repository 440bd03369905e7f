/*
 * Drives a CRDT store over a real database file and checks the rows it writes, the clock values it
 * hands out and the change events it sends. The store's statements go through RecordingApi to the
 * fixture's connection, while the tests' own reads and planted rows use that connection directly
 * and so stay out of the recordings. A test plants whatever the store should find at startup and
 * then calls start(), which builds the store, runs init() and begins to collect events. Coroutines
 * are run to their end with syncWait(). Wall time is faked, so the expected clock values can be
 * worked out exactly.
 */
#include "core/data/executor_api.h"
#include "crdt/crdt_exceptions.h"
#include "crdt/merge_error.h"
#include "merrow/crdt_table_executor.h"
#include "merrow/merrow.h"
#include "platform/db/db_connection.h"
#include "platform/db/sql_exception.h"
#include "platform/time/fake_time.h"
#include "sqlite_test_database.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNode = u"4f0c2a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f"_s;
const QString kPeer = u"9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"_s;
const QString kOtherPeer = u"00000000-1111-4222-8333-444455556666"_s;

// The store's statements pass through here to the real connection; the test sees which top-level
// queries and batches the store sent.
class RecordingApi final : public DatabaseApi
{
public:
    explicit RecordingApi(DbConnection &connection)
        : m_inner(connection)
    {
    }

    // Texts handed to query() alone. execute() and transaction() pass through without leaving a
    // trace here, so an empty list does not mean that the store sent nothing.
    QStringList queries;
    std::deque<QStringList> batches; // stable addresses while a batch fills

    QCoro::Task<SqlRows> query(QString sql, QVariantList arguments = {}) override
    {
        // The copy is taken before sql is moved from, since its content cannot be relied on
        // afterwards. query() is no coroutine itself, so the text is recorded at the call, whether
        // or not the returned task is awaited.
        queries.append(sql);
        return m_inner.query(std::move(sql), std::move(arguments));
    }
    QCoro::Task<> execute(QString sql, QVariantList arguments = {}) override
    {
        return m_inner.execute(std::move(sql), std::move(arguments));
    }
    QCoro::Task<> transaction(TransactionBody body) override { return m_inner.transaction(std::move(body)); }
    QCoro::Task<> executeBatch(BatchBody body) override
    {
        // Stands between the batch body and the real WriteApi. It notes a statement before passing
        // it on, so one that throws in the database is still in the list.
        struct Spy final : WriteApi {
            WriteApi *inner;
            QStringList *sql;
            void execute(const QString &statement, const QVariantList &arguments) override
            {
                sql->append(statement);
                inner->execute(statement, arguments);
            }
        };
        // The entry is made when the batch is requested, not when its body runs, so an empty
        // `batches` proves that no batch was even asked for. Adding to the back of a deque leaves
        // earlier elements where they are, so the pointer captured below stays valid if another
        // batch is requested first.
        QStringList *batch = &batches.emplace_back();
        return m_inner.executeBatch([body = std::move(body), batch](WriteApi &inner) {
            // The spy lives on the stack for one call of the body, so a body must not keep the
            // reference it is given.
            Spy spy;
            spy.inner = &inner;
            spy.sql = batch;
            body(spy);
        });
    }

private:
    ExecutorApi m_inner;
};

// Fills in the two answers the store needs from its owner: which tables are replicated, and which
// columns form a table's key.
class TestMerrow final : public Merrow
{
public:
    TestMerrow(std::unique_ptr<DatabaseApi> api, QStringList tables)
        : Merrow(std::move(api))
        , m_tables(std::move(tables))
    {
    }

    // Hands back the list given to start() in its order. The expected texts depend on that order:
    // the startup query names notebooks before notes, and so do changesets and events.
    QCoro::Task<QStringList> getTables() override { co_return QStringList(m_tables); }
    QCoro::Task<QStringList> getTableKeys(QString table) override
    {
        auto reading = api().query(u"SELECT name FROM pragma_table_info(?1) WHERE pk > 0"_s, {table});
        const SqlRows rows = co_await reading;
        QStringList keys;
        for (const auto &row : rows)
            keys.append(row.value(u"name"_s).toString());
        co_return keys;
    }

private:
    QStringList m_tables;
};

// A transaction body with two writes on the one executor it is handed. The statements name no hlc,
// node_id or modified column; the values the tests later read there are supplied on the way to the
// database.
QCoro::Task<> insertTwoNotes(CrdtExecutor &executor)
{
    auto first = executor.execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"a"_s, u"Apple"_s});
    co_await first;
    auto second = executor.execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"b"_s, u"Banana"_s});
    co_await second;
}

// The insert has finished before the exception leaves the coroutine, so a missing row afterwards
// shows a rollback and not a write that never ran.
QCoro::Task<> insertThenFail(CrdtExecutor &executor)
{
    auto first = executor.execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"a"_s, u"Apple"_s});
    co_await first;
    throw std::runtime_error("body failed");
}

QCoro::Task<> onlyRead(CrdtExecutor &executor)
{
    auto reading = executor.query(u"SELECT * FROM notes WHERE id = ?"_s, {u"a"_s});
    co_await reading;
}

// A real SQLCipher file in a temporary folder with two replicated tables, and a store over it
// that records what it sends. Time stands still at FakeClock's start unless a test moves it.
class MerrowTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        syncWait(m_connection.open(path(u"store.db"_s)));
        // SQLCipher wants the key before anything touches the file's content, and setting the
        // journal mode below already does that.
        syncWait(m_connection.execute(u"PRAGMA key = 'merrow test'"_s));
        syncWait(m_connection.query(u"PRAGMA journal_mode = WAL"_s));
        ExecutorApi plain(m_connection);
        // The tables are created through the schema executor and not on the plain connection: the
        // statements below declare no is_deleted, hlc, node_id or modified column, yet note() and
        // the planted inserts use all four.
        CrdtTableExecutor schema(plain);
        syncWait(schema.execute(u"CREATE TABLE notebooks (id TEXT NOT NULL, name TEXT NOT NULL, PRIMARY KEY (id))"_s));
        syncWait(schema.execute(u"CREATE TABLE notes (id TEXT NOT NULL, title TEXT NOT NULL, "
                                "position REAL NOT NULL DEFAULT 0, PRIMARY KEY (id))"_s));
    }

    // Undoes start() from the outside in. The listener, which captures this fixture, is cancelled
    // first; then the store goes, together with the RecordingApi it owns; the connection both
    // worked on is closed last.
    void TearDown() override
    {
        m_subscription.cancel();
        m_store.reset();
        syncWait(m_connection.close());
    }

    // Separate from SetUp() so that a test can first plant rows or create further tables for
    // init() to find, and can choose the node id and the replicated tables.
    void start(const QString &nodeId = kNode, QStringList tables = {u"notebooks"_s, u"notes"_s})
    {
        auto api = std::make_unique<RecordingApi>(m_connection);
        m_api = api.get();
        m_store = std::make_unique<TestMerrow>(std::move(api), std::move(tables));
        syncWait(m_store->init(nodeId));
        // Listening begins after init(), so m_events holds what the test's own calls cause and
        // nothing from startup.
        m_subscription
            = m_store->onTablesChanged().listen([this](const TablesChangedEvent &e) { m_events.push_back(e); });
    }

    // Goes straight to the connection, past the store: nothing is recorded, stamped or announced.
    // Tests use it to plant rows with clock values of their choice, and for a DELETE that really
    // removes rows instead of leaving tombstones.
    SqlRows rows(const QString &sql, const QVariantList &arguments = {})
    {
        return syncWait(m_connection.query(sql, arguments));
    }

    // Gives an empty row when the id is absent. A tombstone is still returned, since is_deleted is
    // selected and not filtered on, so a deleted note and a missing one can be told apart.
    SqlRow note(const QString &id)
    {
        const auto found
            = rows(u"SELECT id, title, position, is_deleted, hlc, node_id, modified FROM notes WHERE id = ?1"_s, {id});
        return found.isEmpty() ? SqlRow() : found.front();
    }

    /// A peer's record of `notes` as a decoded changeset holds it.
    static SqlRow peerNote(const QString &id, const QString &title, const Hlc &clock, qint64 isDeleted = 0)
    {
        // The clock travels as an Hlc value, not as text. node_id and modified carry a marker that
        // must not reach the table: merge() takes the node from the clock and stamps modified
        // itself. Position 500 differs from the column default 0 and from the 1 planted in stored
        // rows, so a replaced row is recognisable.
        return SqlRow{{u"id"_s, id},
                      {u"title"_s, title},
                      {u"position"_s, 500.0},
                      {u"is_deleted"_s, isDeleted},
                      {u"hlc"_s, QVariant::fromValue(clock)},
                      {u"node_id"_s, u"ignored"_s},
                      {u"modified"_s, u"ignored"_s}};
    }

    static CrdtChangeset changeset(const QString &table, SqlRows records)
    {
        CrdtChangeset result;
        result.insert(table, std::move(records));
        return result;
    }

    /// A clock value `seconds` after the fake start, as a peer would stamp it.
    static Hlc peerClock(double seconds, qint64 counter = 0, const QString &node = kPeer)
    {
        // Fractions below a microsecond are cut off, and negative seconds give a time in the past.
        // For example, peerClock(2, 5) is the fake start plus 2,000,000 microseconds with counter
        // 5.
        return Hlc(FakeClock::kDefaultStartMicros + qint64(seconds * 1'000'000), counter, node);
    }

    // Declared before the connection and the store, so fake time is in place before they are built
    // and is removed after they are destroyed.
    ScopedFakeTime m_time;
    DbConnection m_connection;
    // Owned by m_store. Null until start() and dangling once TearDown() has reset the store.
    RecordingApi *m_api = nullptr;
    std::unique_ptr<TestMerrow> m_store;
    std::vector<TablesChangedEvent> m_events;
    Subscription m_subscription;
};

} // namespace

TEST_F(MerrowTest, InitOnAnEmptyStoreStartsAtZeroOfTheGivenNode)
{
    start(kNode);
    // max(modified) over tables without rows is NULL, so there is no stored clock to resume from
    // and the node id passed to init() is used.
    EXPECT_EQ(m_store->canonicalTime(), Hlc::zero(kNode));
    EXPECT_EQ(m_store->nodeId(), kNode);
}

TEST_F(MerrowTest, InitTakesTheNewestModifiedWithItsOwnNodeInOneQuery)
{
    // The newest value is a tombstone's; tombstones count.
    const Hlc older = peerClock(-10, 0, kPeer);
    const Hlc newest = peerClock(-5, 3, kPeer);
    rows(u"INSERT INTO notebooks (id, name, hlc, node_id, modified) VALUES ('nb', 'Inbox', ?1, ?2, ?1)"_s,
         {older.toString(), kPeer});
    rows(u"INSERT INTO notes (id, title, is_deleted, hlc, node_id, modified) VALUES ('a', 'x', 1, ?1, ?2, ?1)"_s,
         {newest.toString(), kPeer});

    start(kNode);

    // The store resumes from the stored value as a whole: five seconds before the fake start,
    // counter 3, and the node id inside it. That is why nodeId() is now kPeer, although start()
    // was given kNode.
    EXPECT_EQ(m_store->canonicalTime(), newest);
    EXPECT_EQ(m_store->nodeId(), kPeer);
    // Each table contributes its own maximum and the outer max picks the newest, so one round trip
    // is enough however many tables there are. Clock texts can be compared this way because their
    // time comes first.
    EXPECT_EQ(m_api->queries, QStringList({u"SELECT max(modified) AS modified FROM (\n"
                                           "SELECT max(modified) AS modified FROM notebooks\n"
                                           "UNION ALL\n"
                                           "SELECT max(modified) AS modified FROM notes\n"
                                           ") all_tables"_s}));
}

TEST_F(MerrowTest, InitWithoutReplicatedTablesRunsNoQuery)
{
    // With no table there is no inner SELECT to put into the startup query, so it has to be
    // skipped and not sent with an empty FROM.
    start(kNode, {});
    EXPECT_EQ(m_store->canonicalTime(), Hlc::zero(kNode));
    EXPECT_TRUE(m_api->queries.isEmpty());
}

TEST_F(MerrowTest, RowsOfOneTransactionShareAClockValueAndAwaitedWritesDoNot)
{
    start();
    syncWait(m_store->transaction(insertTwoNotes));
    // The whole transaction gets one clock value: both rows carry it, the single event reports it,
    // and the store's canonical time ends on it.
    const QString transactionClock = note(u"a"_s).value(u"hlc"_s).toString();
    EXPECT_EQ(note(u"b"_s).value(u"hlc"_s).toString(), transactionClock);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].tables, QStringList({u"notes"_s}));
    EXPECT_EQ(m_events[0].hlc.toString(), transactionClock);
    EXPECT_EQ(m_store->canonicalTime(), m_events[0].hlc);

    syncWait(m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"c"_s, u"Cherry"_s}));
    syncWait(m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"d"_s, u"Date"_s}));
    // Fake time has not moved since the transaction, so these two writes can differ from it and
    // from each other by counter alone. Comparing them as text works because the counter is
    // written with a fixed width.
    const QString third = note(u"c"_s).value(u"hlc"_s).toString();
    const QString fourth = note(u"d"_s).value(u"hlc"_s).toString();
    EXPECT_NE(third, fourth);
    EXPECT_LT(transactionClock, third);
    EXPECT_LT(third, fourth);
    EXPECT_EQ(note(u"d"_s).value(u"modified"_s).toString(), fourth);
    EXPECT_EQ(note(u"d"_s).value(u"node_id"_s).toString(), kNode);
    // Event 0 belongs to the transaction, event 1 to Cherry and event 2 to Date, so the last one
    // must carry Date's clock.
    ASSERT_EQ(m_events.size(), 3u);
    EXPECT_EQ(m_events[2].hlc.toString(), fourth);
    EXPECT_EQ(m_store->canonicalTime().toString(), fourth);
}

TEST_F(MerrowTest, ExecuteThatTouchesNoTableStillAdvancesTheClockAndAnnounces)
{
    start();
    const Hlc before = m_store->canonicalTime();
    syncWait(m_store->execute(u"CREATE INDEX idx_notes_title ON notes (title)"_s));
    ASSERT_EQ(m_events.size(), 1u);
    // The event is sent with an empty table list, so a listener must not assume that an event
    // names at least one table.
    EXPECT_TRUE(m_events[0].tables.isEmpty());
    EXPECT_TRUE(m_events[0].hlc > before);
    EXPECT_EQ(m_store->canonicalTime(), m_events[0].hlc);
}

TEST_F(MerrowTest, ReadOnlyTransactionAnnouncesNothing)
{
    start();
    const Hlc before = m_store->canonicalTime();
    // Unlike a lone execute(), a transaction uses up a clock value and sends an event when
    // something in it writes; this body just queries.
    syncWait(m_store->transaction(onlyRead));
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(m_store->canonicalTime(), before);
}

TEST_F(MerrowTest, FailedWritesLeaveRowsAndClockAndAnnounceNothing)
{
    start();
    const Hlc before = m_store->canonicalTime();

    EXPECT_THROW(syncWait(m_store->transaction(insertThenFail)), std::runtime_error);
    EXPECT_TRUE(note(u"a"_s).isEmpty());

    EXPECT_THROW(syncWait(m_store->execute(u"INSERT INTO missing (id) VALUES (?)"_s, {u"a"_s})), SqlException);

    // A clock more than 60 s ahead of the wall clock stops the write before anything runs.
    syncWait(m_store->merge(changeset(u"notes"_s, {peerNote(u"z"_s, u"Zest"_s, peerClock(1))})));
    // The merge announced itself, so its event is dropped before the failing write. It also moved
    // the store's clock to one second after the fake start. With the wall clock set 60 seconds
    // before the start, the gap is 61 seconds and passes the limit.
    m_events.clear();
    m_time.clock().setNowMicros(FakeClock::kDefaultStartMicros - 60'000'000);
    const Hlc ahead = m_store->canonicalTime();
    EXPECT_THROW(syncWait(m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"b"_s, u"B"_s})),
                 ClockDriftException);
    EXPECT_TRUE(note(u"b"_s).isEmpty());
    EXPECT_EQ(m_store->canonicalTime(), ahead);
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(ahead > before);
}

TEST_F(MerrowTest, ChangesetHoldsEveryRowOfEveryTableTombstonesIncluded)
{
    start();
    syncWait(m_store->transaction(insertTwoNotes));
    // A DELETE sent through the store turns the row into a tombstone with a fresh clock value. The
    // row stays in the table and is counted below.
    syncWait(m_store->execute(u"DELETE FROM notes WHERE id = ?"_s, {u"b"_s}));

    const CrdtChangeset all = syncWait(m_store->getChangeset());

    EXPECT_EQ(all.tableNames(), QStringList({u"notebooks"_s, u"notes"_s}));
    // A table without rows still appears in the changeset, with an empty record list.
    EXPECT_TRUE(all.records(u"notebooks"_s).isEmpty());
    const SqlRows notes = all.records(u"notes"_s);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0].columns(), QStringList({u"id"_s, u"title"_s, u"position"_s, u"is_deleted"_s, u"hlc"_s,
                                               u"node_id"_s, u"modified"_s}));
    EXPECT_EQ(notes[1].value(u"is_deleted"_s), QVariant(qint64(1)));
    // An outgoing changeset holds the clock as stored text, while the records given to merge() in
    // these tests hold an Hlc value.
    EXPECT_EQ(notes[1].value(u"hlc"_s).typeId(), QMetaType::QString);
    EXPECT_EQ(notes[1].value(u"hlc"_s).toString(), m_store->canonicalTime().toString());
}

TEST_F(MerrowTest, ChangesetOfThisNodeLeavesOutRowsMergedFromPeers)
{
    start();
    syncWait(m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"mine"_s, u"Mine"_s}));
    syncWait(m_store->merge(changeset(u"notes"_s, {peerNote(u"theirs"_s, u"Theirs"_s, peerClock(1))})));

    // The filter looks at node_id, which a merged row takes from the peer's clock. The modified
    // column would not separate the two rows, because merge() stamps it with this store's own
    // node.
    const CrdtChangeset own = syncWait(m_store->getChangeset({.onlyNodeId = kNode}));
    const SqlRows notes = own.records(u"notes"_s);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].value(u"id"_s), QVariant(u"mine"_s));
    EXPECT_EQ(syncWait(m_store->getChangeset({.onlyNodeId = kPeer})).records(u"notes"_s).size(), 1);
}

TEST_F(MerrowTest, ChangesetAfterTheLastWriteLeavesThatWriteOut)
{
    start();
    syncWait(m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"a"_s, u"Apple"_s}));
    // The sync side keeps the clock of its last push with another node id; only time and counter
    // count.
    const Hlc pushed = m_store->canonicalTime().apply(kPeer);
    // The bound is exclusive, so the write that produced `pushed` is not sent again. The update
    // below stamps the same row with a later modified value, which brings it back into the
    // changeset.
    EXPECT_TRUE(syncWait(m_store->getChangeset({.modifiedAfter = pushed})).records(u"notes"_s).isEmpty());

    syncWait(m_store->execute(u"UPDATE notes SET title = ? WHERE id = ?"_s, {u"Apricot"_s, u"a"_s}));
    const SqlRows later
        = syncWait(m_store->getChangeset({.onlyNodeId = kNode, .modifiedAfter = pushed})).records(u"notes"_s);
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later[0].value(u"title"_s), QVariant(u"Apricot"_s));
}

TEST_F(MerrowTest, MergeWithoutRecordsDoesNothing)
{
    start();
    CrdtChangeset empty;
    // A table with an empty record list is a different input from a changeset without tables, and
    // both must end before any batch, clock change or event.
    empty.insert(u"notes"_s, {});
    syncWait(m_store->merge(empty));
    syncWait(m_store->merge(CrdtChangeset()));
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(m_api->batches.empty());
    EXPECT_EQ(m_store->canonicalTime(), Hlc::zero(kNode));
}

TEST_F(MerrowTest, MergeKeepsTheNewerClockRowByRow)
{
    start();
    // The row that each case competes with: two seconds after the start, counter 5. An incoming
    // clock has to be strictly greater to win, so the same value loses, while the same instant
    // with counter 6 wins.
    const Hlc stored = peerClock(2, 5, kOtherPeer);
    struct Case {
        const char *name;
        Hlc incoming;
        qint64 isDeleted;
        QString title; // expected afterwards
        qint64 storedDeleted; // expected afterwards
        bool replaced;
    };
    const Case cases[] = {
        {"older clock loses", peerClock(1), 0, u"Stored"_s, 0, false},
        {"equal clock text keeps the stored row", stored, 0, u"Stored"_s, 0, false},
        {"newer clock replaces every column", peerClock(3), 0, u"Incoming"_s, 0, true},
        {"newer tombstone deletes", peerClock(3), 1, u"Incoming"_s, 1, true},
        {"same instant, higher counter wins", peerClock(2, 6), 0, u"Incoming"_s, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Really removes the row left by the previous case, so each case begins with just the
        // planted one. The store's clock is not reset and carries over from case to case.
        rows(u"DELETE FROM notes"_s);
        // The planted modified value 'm0' is no clock text. If it is still there after the merge,
        // the upsert left the row alone.
        rows(u"INSERT INTO notes (id, title, position, hlc, node_id, modified) "
             "VALUES ('a', 'Stored', 1, ?1, ?2, 'm0')"_s,
             {stored.toString(), kOtherPeer});
        m_events.clear();
        const Hlc before = m_store->canonicalTime();

        syncWait(m_store->merge(changeset(u"notes"_s, {peerNote(u"a"_s, u"Incoming"_s, c.incoming, c.isDeleted)})));

        const SqlRow row = note(u"a"_s);
        EXPECT_EQ(row.value(u"title"_s).toString(), c.title);
        EXPECT_EQ(row.value(u"is_deleted"_s).toLongLong(), c.storedDeleted);
        if (c.replaced) {
            EXPECT_EQ(row.value(u"position"_s), QVariant(500.0));
            EXPECT_EQ(row.value(u"hlc"_s).toString(), c.incoming.toString());
            EXPECT_EQ(row.value(u"node_id"_s).toString(), c.incoming.nodeId());
            // A winning row keeps the peer's hlc and node_id, but modified is the store's own time
            // with its own node. So the row counts as changed here when a later changeset asks for
            // what was modified after some point.
            EXPECT_EQ(row.value(u"modified"_s).toString(), m_store->canonicalTime().toString());
            EXPECT_EQ(m_store->canonicalTime().nodeId(), kNode);
        } else {
            EXPECT_EQ(row.value(u"hlc"_s).toString(), stored.toString());
            EXPECT_EQ(row.value(u"modified"_s).toString(), u"m0"_s);
        }
        // Every non-empty merge is announced, also when no row changed.
        ASSERT_EQ(m_events.size(), 1u);
        EXPECT_EQ(m_events[0].tables, QStringList({u"notes"_s}));
        // The clock may stand still but not go back. The third case takes it to three seconds; the
        // fourth brings the same instant and the fifth just two seconds with counter 6, so neither
        // moves it.
        EXPECT_FALSE(before > m_store->canonicalTime());
    }
}

TEST_F(MerrowTest, MergeInsertsNewRowsAsRecordedAndLetsTheLaterRecordOfAKeyWin)
{
    start();
    const Hlc first = peerClock(1);
    const Hlc second = peerClock(2, 0, kOtherPeer);
    CrdtChangeset incoming;
    // This record leaves out is_deleted, node_id and modified. The first comes from the column
    // default, the second from the clock's node, and the third is added by the merge.
    incoming.insert(u"notebooks"_s,
                    {SqlRow{{u"id"_s, u"nb"_s}, {u"name"_s, u"Inbox"_s}, {u"hlc"_s, QVariant::fromValue(first)}}});
    incoming.insert(u"notes"_s, {peerNote(u"gone"_s, u"Gone"_s, first, 1), peerNote(u"a"_s, u"First"_s, first),
                                 peerNote(u"a"_s, u"Second"_s, second)});

    syncWait(m_store->merge(incoming));

    // The store adopts the newest incoming time and counter unchanged and puts its own node id on
    // them.
    const Hlc merged = second.apply(kNode);
    EXPECT_EQ(m_store->canonicalTime(), merged);
    EXPECT_EQ(note(u"gone"_s).value(u"is_deleted"_s), QVariant(qint64(1)));
    // Both records for 'a' are written in turn. The second replaces the first because its clock is
    // one second newer.
    EXPECT_EQ(note(u"a"_s).value(u"title"_s), QVariant(u"Second"_s));
    EXPECT_EQ(note(u"a"_s).value(u"node_id"_s), QVariant(kOtherPeer));
    // A record without some columns takes the table's defaults for them.
    const SqlRow notebook = rows(u"SELECT is_deleted, node_id, modified FROM notebooks"_s).front();
    EXPECT_EQ(notebook,
              (SqlRow{{u"is_deleted"_s, qint64(0)}, {u"node_id"_s, kPeer}, {u"modified"_s, merged.toString()}}));
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0], (TablesChangedEvent{merged, {u"notebooks"_s, u"notes"_s}}));

    // Key columns are read once per table, and all upserts go in one batch.
    EXPECT_EQ(m_api->queries.filter(u"pragma_table_info"_s).size(), 2);
    ASSERT_EQ(m_api->batches.size(), 1u);
    // One statement for the notebook and three for the notes. The two records of 'a' are not
    // folded into one beforehand.
    EXPECT_EQ(m_api->batches[0].size(), 4);
    // The update part reuses the numbered parameters of the insert, so each value is bound once.
    // The closing WHERE is what protects a stored row with the same or a newer clock.
    EXPECT_EQ(m_api->batches[0][0],
              u"INSERT INTO notebooks (id, name, hlc, node_id, modified) VALUES (?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT (id) DO UPDATE SET id = ?1, name = ?2, hlc = ?3, node_id = ?4, modified = ?5 "
              "WHERE excluded.hlc > notebooks.hlc"_s);
}

TEST_F(MerrowTest, MergeWithAnUnknownColumnRollsBackTheWholeBatch)
{
    start();
    // The bad record comes second, after a valid one, so the empty table below shows that the
    // valid row was undone as well.
    SqlRow hostile = peerNote(u"b"_s, u"B"_s, peerClock(2));
    // A column name from a peer is an identifier, never SQL.
    hostile.set(u"title\") VALUES (1); DROP TABLE notes; --"_s, 1);

    EXPECT_THROW(syncWait(m_store->merge(changeset(u"notes"_s, {peerNote(u"a"_s, u"A"_s, peerClock(1)), hostile}))),
                 SqlException);

    // That this SELECT works at all shows the notes table still exists, so the DROP inside the
    // column name did not run.
    EXPECT_TRUE(rows(u"SELECT id FROM notes"_s).isEmpty());
    EXPECT_EQ(m_store->canonicalTime(), Hlc::zero(kNode));
    EXPECT_TRUE(m_events.empty());
}

TEST_F(MerrowTest, MergeWithAClockErrorWritesNothing)
{
    start();
    try {
        // The first clock is one second ahead and acceptable, the second is 61 seconds ahead and
        // over the 60 second limit. No batch is requested and the store's clock stays at zero, so
        // all records are checked before the first takes effect.
        syncWait(m_store->merge(
            changeset(u"notes"_s, {peerNote(u"a"_s, u"A"_s, peerClock(1)), peerNote(u"b"_s, u"B"_s, peerClock(61))})));
        FAIL() << "the merge succeeded";
    } catch (const MergeError &error) {
        EXPECT_TRUE(error.message().startsWith(u"Clock drift of "_s)) << error.what();
        EXPECT_EQ(error.table(), u"notes"_s);
    }
    EXPECT_TRUE(m_api->batches.empty());
    EXPECT_TRUE(rows(u"SELECT id FROM notes"_s).isEmpty());
    EXPECT_EQ(m_store->canonicalTime(), Hlc::zero(kNode));
    EXPECT_TRUE(m_events.empty());
}

// ---- Faults found in review ----

namespace {

using ReviewFixMerrowTest = MerrowTest;

QCoro::Task<> insertCherry(CrdtExecutor &executor)
{
    auto inserting = executor.execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"c"_s, u"Cherry"_s});
    co_await inserting;
}

} // namespace

// A clock value must be taken when the connection serves a write, not when the call is made.
// Otherwise two waiting writes could start from the same canonical time, and a changeset asked for
// after one of them would miss the other.
TEST_F(ReviewFixMerrowTest, OverlappingWritesGetIncreasingClocksInCommitOrder)
{
    start();
    // Time stands still, so only the order in which the connection serves the writes tells their
    // clock values apart. None is awaited before the next starts; the connection serves them in
    // the order they were made.
    auto first = m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"a"_s, u"Apple"_s});
    auto second = m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"b"_s, u"Banana"_s});
    auto third = m_store->transaction(insertCherry);
    auto fourth = m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"d"_s, u"Date"_s});
    syncWait(std::move(first));
    syncWait(std::move(second));
    syncWait(std::move(third));
    syncWait(std::move(fourth));

    QStringList clocks;
    // Ids are listed in the order the writes were made, so position i in `clocks` matches event i,
    // and the comparisons check both the commit order and the order of events.
    for (const auto &id : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        clocks.append(note(id).value(u"hlc"_s).toString());
    for (qsizetype i = 1; i < clocks.size(); ++i)
        EXPECT_LT(clocks.at(i - 1), clocks.at(i)) << "write " << i;
    ASSERT_EQ(m_events.size(), 4u);
    for (size_t i = 0; i < m_events.size(); ++i)
        EXPECT_EQ(m_events[i].hlc.toString(), clocks.at(qsizetype(i)));
    EXPECT_EQ(m_store->canonicalTime().toString(), clocks.last());

    // A push after the first write still finds every later one.
    const SqlRows later
        = syncWait(m_store->getChangeset({.onlyNodeId = kNode, .modifiedAfter = Hlc::parse(clocks.first())}))
              .records(u"notes"_s);
    QStringList ids;
    for (const auto &row : later)
        ids.append(row.value(u"id"_s).toString());
    // Note 'a' is left out because the bound is its own clock value and is exclusive.
    EXPECT_EQ(ids, QStringList({u"b"_s, u"c"_s, u"d"_s}));
}

TEST_F(ReviewFixMerrowTest, UnparsedTextWithASecondStatementIsRefusedBeforeAnythingRuns)
{
    start();
    syncWait(m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"a"_s, u"Apple"_s}));
    m_events.clear();
    const Hlc before = m_store->canonicalTime();

    // The parser reads none of these first statements; a plain DELETE would remove the rows
    // without leaving tombstones.
    const QString scripts[] = {
        u"CREATE INDEX idx_title ON notes (title); DELETE FROM notes"_s,
        u"DROP INDEX IF EXISTS idx_missing; DELETE FROM notes"_s,
        u"PRAGMA user_version = 7; DELETE FROM notes"_s,
        u"ALTER TABLE notes ADD COLUMN extra TEXT; DELETE FROM notes"_s,
        u"ALTER TABLE notes ADD COLUMN extra TEXT; UPDATE notes SET extra = 'x'"_s,
    };
    for (const auto &script : scripts) {
        SCOPED_TRACE(script.toStdString());
        try {
            syncWait(m_store->execute(script));
            ADD_FAILURE() << "the script ran";
        } catch (const SqlException &error) {
            EXPECT_TRUE(error.message().contains(u"one statement"_s)) << error.what();
        }
    }
    // A plain DELETE would have removed the row, and note() would then return an empty row without
    // the value 0.
    EXPECT_EQ(note(u"a"_s).value(u"is_deleted"_s), QVariant(qint64(0)));
    // These checks cover the first statements: no index, no added column, and user_version still
    // at 0, its value in a new database. The refusal comes before either half of a script runs.
    EXPECT_TRUE(rows(u"SELECT name FROM sqlite_schema WHERE name = 'idx_title'"_s).isEmpty());
    EXPECT_TRUE(rows(u"SELECT 1 FROM pragma_table_info('notes') WHERE name = 'extra'"_s).isEmpty());
    EXPECT_EQ(rows(u"PRAGMA user_version"_s).front().valueAt(0), QVariant(qint64(0)));
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(m_store->canonicalTime(), before);

    // The schema executor refuses a second statement too.
    ExecutorApi plain(m_connection);
    CrdtTableExecutor schema(plain);
    EXPECT_THROW(syncWait(schema.execute(u"CREATE INDEX idx_position ON notes (position); DELETE FROM notes"_s)),
                 SqlException);
    EXPECT_FALSE(note(u"a"_s).isEmpty());

    // One statement with its closing semicolon still runs.
    syncWait(m_store->execute(u"CREATE INDEX idx_title ON notes (title);"_s));
    EXPECT_FALSE(rows(u"SELECT name FROM sqlite_schema WHERE name = 'idx_title'"_s).isEmpty());
}

TEST_F(ReviewFixMerrowTest, APeerClockAheadAtCounterFFFFDoesNotBlockLocalWrites)
{
    start();
    // Fifty seconds ahead is within the 60 second limit, so the merge accepts it and the store
    // takes over a counter with no room left.
    const Hlc ahead = peerClock(50, Hlc::kMaxCounter);
    syncWait(m_store->merge(changeset(u"notes"_s, {peerNote(u"p"_s, u"Peer"_s, ahead)})));

    syncWait(m_store->execute(u"INSERT INTO notes (id, title) VALUES (?, ?)"_s, {u"a"_s, u"Apple"_s}));

    // One microsecond on, with the counter started again.
    EXPECT_EQ(note(u"a"_s).value(u"hlc"_s).toString(), Hlc(ahead.micros() + 1, 0, kNode).toString());
    EXPECT_EQ(m_store->canonicalTime(), Hlc(ahead.micros() + 1, 0, kNode));
}

TEST_F(ReviewFixMerrowTest, ARefusedPeerRecordIsNamedByItsKeyColumnsAndClock)
{
    ExecutorApi plain(m_connection);
    CrdtTableExecutor schema(plain);
    // The key is declared as (b, a) while the columns stand as a, b. The expected message lists a
    // first, which matches the order getTableKeys() returns.
    syncWait(schema.execute(u"CREATE TABLE pairs (a TEXT NOT NULL, b TEXT NOT NULL, body TEXT, PRIMARY KEY (b, a))"_s));
    start(kNode, {u"notebooks"_s, u"notes"_s, u"pairs"_s});
    const Hlc ahead = peerClock(61);
    const SqlRow record{{u"body"_s, u"private words"_s},
                        {u"b"_s, u"key-b"_s},
                        {u"a"_s, u"key-a"_s},
                        {u"hlc"_s, QVariant::fromValue(ahead)}};
    try {
        syncWait(m_store->merge(changeset(u"pairs"_s, {record})));
        FAIL() << "the merge succeeded";
    } catch (const MergeError &error) {
        // The message gives the drift, here 61 seconds as 0:01:01, then the table, the key columns
        // and the clock. The text of `body` does not appear, so a row's content stays out of the
        // error.
        EXPECT_EQ(error.message(), u"Clock drift of 0:01:01.000000 ms exceeds maximum (0:01:00.000000)\n"
                                   "pairs: {a: key-a, b: key-b, hlc: "_s
                                       + ahead.toString() + u'}');
    }
    EXPECT_TRUE(m_api->batches.empty());
}
