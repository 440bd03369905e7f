/*
 * Exercises the sync pass in three stages: the changeset helpers alone, then a service facing
 * scripted HTTP answers, then devices on a real account service. In the last two stages records
 * are sealed into texts, fetched by a pull, opened and merged into a note store, while the peer's
 * store keeps the cursors and clocks that say how far each direction has got. Most checks
 * therefore look at the merged rows and the watermarks together. The account tests push remote
 * data through the bare client, so a peer learns of it by pulling.
 */
#include "sync_service_test_support.h"

#include "core/sync/sync_poison_exception.h"
#include "core/sync/work_pacer.h"
#include "crdt/merge_error.h"
#include "platform/time/fake_time.h"
#include "raw_http_server.h"

#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// "table/id" of every record, in order.
QStringList recordIds(const CrdtChangeset &changeset)
{
    // Tables come out in the order they were inserted and rows in their list order, so comparing
    // two results checks order as well as content. A table without rows adds nothing to the list.
    QStringList ids;
    for (const auto &[table, records] : changeset.tables()) {
        for (const SqlRow &record : records)
            ids.append(table + u'/' + record.value(u"id"_s).toString());
    }
    return ids;
}

// `count` records of each table, ids numbered per table.
CrdtChangeset recordsOf(const QList<std::pair<QString, int>> &tables)
{
    // A count of 0 still inserts the table, with an empty row list, which lets a test cover empty
    // tables. Ids restart at "0" in each table, so a record is identified only by table and id
    // together.
    CrdtChangeset changeset;
    for (const auto &[table, count] : tables) {
        SqlRows rows;
        for (int i = 0; i < count; ++i)
            rows.append(SqlRow{{u"id"_s, QString::number(i)}});
        changeset.insert(table, rows);
    }
    return changeset;
}

// Runs `call` and returns the SyncPoisonException it throws; fails the test otherwise.
SyncPoisonException poisonOf(const std::function<void()> &call)
{
    // A function that returns a value cannot use the fatal assertions of GoogleTest, so a wrong
    // outcome is recorded with ADD_FAILURE and an exception with cursor -1 is returned. The caller
    // then goes on, and its own cursor check fails as well instead of passing by chance.
    try {
        call();
    } catch (const SyncPoisonException &error) {
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "expected SyncPoisonException, got " << error.what();
        return SyncPoisonException(-1, {});
    }
    ADD_FAILURE() << "expected SyncPoisonException, nothing thrown";
    return SyncPoisonException(-1, {});
}

// The record's clock starts one second before the current time, so the default of 0 gives a clock
// in the past. An `aheadMicros` of 3'600'000'000 puts it one hour minus one second into the
// future.
CrdtChangeset oneNotebook(const QString &id, const QString &name, qint64 aheadMicros = 0)
{
    CrdtChangeset changeset;
    changeset.insert(u"notebooks"_s, {notebookRecord(id, name, 0, aheadMicros)});
    return changeset;
}

} // namespace

// ---- Changeset helpers ----

TEST(SyncServiceChangesets, SplittingFillsPiecesOf600RowsTableByTable)
{
    // The 1250 rows are cut at 600 without regard to table borders: 600 notes, then the remaining
    // 100 notes with 500 blocks, then the last 50 blocks. The empty folders table appears in no
    // piece.
    const CrdtChangeset whole = recordsOf({{u"notes"_s, 700}, {u"folders"_s, 0}, {u"note_blocks"_s, 550}});
    const QList<CrdtChangeset> pieces = SyncService::splitChangeset(whole);

    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces.at(0).tableNames(), QStringList{u"notes"_s});
    EXPECT_EQ(pieces.at(0).recordCount(), 600);
    EXPECT_EQ(pieces.at(1).tableNames(), (QStringList{u"notes"_s, u"note_blocks"_s}));
    EXPECT_EQ(pieces.at(1).records(u"notes"_s).size(), 100);
    EXPECT_EQ(pieces.at(1).records(u"note_blocks"_s).size(), 500);
    EXPECT_EQ(pieces.at(2).tableNames(), QStringList{u"note_blocks"_s});
    EXPECT_EQ(pieces.at(2).recordCount(), 50);
    // The notes were spread over two pieces and must come back as one table in the old row order.
    // The lost empty table makes no difference here, because it contributes no ids.
    EXPECT_EQ(recordIds(SyncService::combineChangesets(pieces)), recordIds(whole));

    // The two borders: a changeset whose tables are all empty gives no piece at all, and exactly
    // 600 rows give one piece without an empty one after it.
    EXPECT_TRUE(SyncService::splitChangeset(recordsOf({{u"notes"_s, 0}})).isEmpty());
    EXPECT_EQ(SyncService::splitChangeset(recordsOf({{u"notes"_s, 600}})).size(), 1);
}

TEST(SyncServiceChangesets, CombiningKeepsEveryRowOfEachTableInOrder)
{
    CrdtChangeset first;
    first.insert(u"notes"_s, {SqlRow{{u"id"_s, u"n1"_s}}});
    CrdtChangeset second;
    second.insert(u"note_blocks"_s, {SqlRow{{u"id"_s, u"b1"_s}}});
    CrdtChangeset third;
    third.insert(u"folders"_s, {SqlRow{{u"id"_s, u"f1"_s}}});
    third.insert(u"notes"_s, {SqlRow{{u"id"_s, u"n2"_s}}, SqlRow{{u"id"_s, u"n3"_s}}});

    // A table keeps the place of its first appearance, so n2 and n3 from the third changeset join
    // n1 at the front, ahead of the blocks and folders. The later check on `first` makes sure that
    // combining leaves its inputs as they were.
    const CrdtChangeset combined = SyncService::combineChangesets({first, second, third});
    EXPECT_EQ(recordIds(combined), (QStringList{u"notes/n1"_s, u"notes/n2"_s, u"notes/n3"_s, u"note_blocks/b1"_s,
                                                u"folders/f1"_s}));
    EXPECT_EQ(first.recordCount(), 1);
}

TEST(SyncServiceChangesets, TouchedNotesAreNoteIdsAndTheNotesOfBlocks)
{
    // Rows that name no note must be passed over: the notebook, the note whose id is the integer 7
    // and the block with a null `note_id`. That leaves n1 from a note's own id and n2 from a
    // block's reference.
    CrdtChangeset changeset;
    changeset.insert(u"notebooks"_s, {SqlRow{{u"id"_s, u"nb"_s}}});
    changeset.insert(u"notes"_s, {SqlRow{{u"id"_s, u"n1"_s}}, SqlRow{{u"id"_s, qint64(7)}}});
    changeset.insert(u"note_blocks"_s, {SqlRow{{u"id"_s, u"b1"_s}, {u"note_id"_s, u"n2"_s}},
                                         SqlRow{{u"id"_s, u"b2"_s}, {u"note_id"_s, QVariant()}}});
    EXPECT_EQ(SyncService::touchedNotes(changeset), (QSet<QString>{u"n1"_s, u"n2"_s}));
}

TEST(SyncServiceChangesets, DroppingRestoredRowsKeepsOnlyLaterClocks)
{
    // Time is compared before the counter, and equality counts as restored. Against counter 5, the
    // row with counter 4 and the row with the same clock are dropped; one microsecond later with
    // counter 0 is kept, as is counter 6 at the same time. The clocks are given both as text and
    // as Hlc values, and both forms must work.
    const Hlc through(1741944413589793, 5, u"me"_s);
    const auto clockText = [](qint64 micros, qint64 counter) { return Hlc(micros, counter, u"me"_s).toString(); };
    CrdtChangeset changeset;
    changeset.insert(u"notebooks"_s, {SqlRow{{u"id"_s, u"old"_s}, {u"hlc"_s, clockText(1741944413589793, 4)}}});
    changeset.insert(u"notes"_s, {SqlRow{{u"id"_s, u"same"_s}, {u"hlc"_s, through.toString()}},
                                   SqlRow{{u"id"_s, u"new"_s}, {u"hlc"_s, clockText(1741944413589794, 0)}},
                                   SqlRow{{u"id"_s, u"value"_s},
                                          {u"hlc"_s, QVariant::fromValue(Hlc(1741944413589793, 6, u"me"_s))}}});
    const CrdtChangeset kept = SyncService::_dropRestoredRows(changeset, through);
    EXPECT_EQ(recordIds(kept), (QStringList{u"notes/new"_s, u"notes/value"_s}));
    // With a bound later than every row, the emptied tables have to disappear too, so that the
    // result has no tables left rather than empty ones.
    EXPECT_TRUE(SyncService::_dropRestoredRows(changeset, Hlc(1741944413589800, 0, u"me"_s)).tables().empty());
}

TEST(SyncServicePacing, GivesWayToTheEventLoopOnceEvery24MsOfWork)
{
    // The fake time is installed before the pacer starts measuring, so the slice depends on
    // `advance` and not on the speed of the machine. A zero timer serves as the probe: its flag
    // can turn true only if `pace` lets the event loop run.
    ScopedFakeTime time;
    WorkPacer pacer(SyncService::kWorkSlice);
    pacer.restart();

    bool waiting = false;
    QTimer::singleShot(0, [&] { waiting = true; });
    time.advance(23999us);
    syncWait(pacer.pace());
    EXPECT_FALSE(waiting) << "gave way before 24 ms of work";

    time.advance(1us);
    syncWait(pacer.pace());
    EXPECT_TRUE(waiting) << "did not give way after 24 ms of work";

    // No fake time has passed since the pacer last gave way, so this call must return without
    // running the loop. If the slice were not restarted, the 24 ms already used would make it give
    // way again.
    bool next = false;
    QTimer::singleShot(0, [&] { next = true; });
    syncWait(pacer.pace());
    EXPECT_FALSE(next) << "the slice did not start again after giving way";
    // The second timer is still pending and its callback refers to the local `next`. Running the
    // loop here lets it fire while that variable still exists.
    QCoreApplication::processEvents();
}

// ---- Against a scripted service ----

class SyncServiceScripted : public NoteStoreTest
{
protected:
    static QCoro::Task<QString> fixedToken() { co_return u"token"_s; }

    std::shared_ptr<SyncService> serviceAt(const RawHttpServer &server, std::shared_ptr<SyncStore> store)
    {
        // The fixture owns the repository, so the shared pointer gets a deleter that does nothing.
        // The service must not outlive the fixture's repository.
        return SyncService::create({.repo = std::shared_ptr<NoteRepository>(&repo(), [](NoteRepository *) {}),
                                    .store = std::move(store),
                                    .tokenProvider = &SyncServiceScripted::fixedToken,
                                    .dek = kDek,
                                    .api = std::make_shared<SyncApi>(server.baseUrl())});
    }
    static std::shared_ptr<SyncStore> freshStore()
    {
        return std::make_shared<SyncStore>(std::make_shared<InMemoryPreferences>());
    }
    // The same derivation as for the service's own sealing key, which lets a test open what the
    // service pushed and seal snapshots that the service can read.
    static QByteArray sek() { return SyncCrypto::hkdf(kDek, SyncCrypto::kSyncLabel); }

    static inline const QByteArray kDek = QByteArray(SyncCrypto::kKeyBytes, 'd');
};

TEST_F(SyncServiceScripted, APushWithNothingUnsentSendsNoRequestAndMovesNoWatermark)
{
    RawHttpServer server;
    server.answer("POST", "/orvane/sync/push", RawResponse{.body = R"({"cursor":5})"});
    const auto store = freshStore();
    const auto service = serviceAt(server, store);

    // The store holds no records yet. Even with an answer scripted for the path, the push must
    // stay local and leave the clock watermark unset.
    syncWait(service->push());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(store->lastPushedHlc().has_value());

    const QString notebookId = createNotebook(u"Ideas"_s);
    syncWait(service->push());
    ASSERT_EQ(server.requests().size(), 1);
    const Json body = Json::parse(server.last().body.toStdString());
    EXPECT_EQ(body.at("deviceId"), kNoteStoreNode.toStdString());
    EXPECT_FALSE(body.contains("deviceName"));
    const auto page = SyncService::_openPage(sek(), {QString::fromStdString(body.at("ciphertext"))});
    ASSERT_EQ(page.decoded.size(), 1);
    EXPECT_EQ(recordIds(page.decoded.front()), QStringList{u"notebooks/"_s + notebookId});
    EXPECT_EQ(store->lastPushCursor(), 5);
    // After a successful push the clock watermark equals the `modified` value of the newest record
    // sent, and the push cursor is the one the service answered with. Both are needed: the first
    // selects what is unsent, the second tells where the push landed.
    const QString modified = scalar(u"SELECT modified FROM notebooks WHERE id = ?1"_s, {notebookId}).toString();
    ASSERT_TRUE(store->lastPushedHlc().has_value());
    EXPECT_EQ(store->lastPushedHlc()->toString(), modified);

    // The notebook now lies at the watermark rather than above it, so a repeated push finds
    // nothing to send and the request count stays at 1.
    syncWait(service->push());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(store->lastPushCursor(), 5);
    EXPECT_EQ(store->lastPushedHlc()->toString(), modified);
}

TEST_F(SyncServiceScripted, ABootstrapDemandThatASnapshotCannotSatisfyIsPoison)
{
    CrdtChangeset snapshot;
    snapshot.insert(u"notebooks"_s, {notebookRecord(u"from-snapshot"_s, u"Restored"_s, 0)});
    const QString sealed = SyncService::_sealSnapshotStatic(sek(), snapshot);
    struct Case {
        const char *name;
        QByteArray bootstrap;
        qint64 cursor;
        QStringList requests;
    };
    // In the first case the bootstrap answer holds no snapshot, so the pass ends after two
    // requests at cursor 0. In the second the snapshot is restored and moves the cursor to 7, but
    // the next pull demands a bootstrap again. The pass must then give up after three requests
    // instead of looping between the two paths.
    const Case cases[] = {
        {"no snapshot", "{}", 0, {u"/orvane/sync/pull"_s, u"/orvane/sync/bootstrap"_s}},
        {"demanded again after a restore", R"({"cursor":7,"ciphertext":")" + sealed.toLatin1() + "\"}", 7,
         {u"/orvane/sync/pull"_s, u"/orvane/sync/bootstrap"_s, u"/orvane/sync/pull"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server;
        // This answer is given to each pull, including the one that follows a restore, which is
        // what produces the repeated demand.
        server.answer(
            "GET", "/orvane/sync/pull",
            RawResponse{.body = R"({"items":[],"hasMore":false,"snapshotDue":false,"bootstrapRequired":true})"});
        server.answer("GET", "/orvane/sync/bootstrap", RawResponse{.body = c.bootstrap});
        const auto store = freshStore();
        const auto service = serviceAt(server, store);
        int announced = 0;
        service->setOnRemoteChange([&] { ++announced; });

        const SyncPoisonException poison = poisonOf([&] { syncWait(service->pull()); });
        EXPECT_EQ(poison.cursor(), c.cursor);
        EXPECT_EQ(poison.cause(), u"no readable snapshot above the server GC floor"_s);
        EXPECT_EQ(poison.toString(),
                  u"SyncPoisonException(cursor %1): no readable snapshot above the server GC floor"_s.arg(c.cursor));
        QStringList paths;
        for (const RawRequest &request : server.requests())
            paths.append(QString::fromLatin1(request.target.left(request.target.indexOf('?'))));
        EXPECT_EQ(paths, c.requests);
        // The bootstrap is the second request in both cases. It names this device and has no
        // `before`, since the first attempt asks for the newest snapshot.
        const QUrlQuery bootstrapQuery(QString::fromLatin1(server.requests().at(1).target.mid(
            server.requests().at(1).target.indexOf('?') + 1)));
        EXPECT_EQ(bootstrapQuery.queryItemValue(u"device"_s), kNoteStoreNode);
        EXPECT_FALSE(bootstrapQuery.hasQueryItem(u"before"_s));
        EXPECT_EQ(store->lastPulledCursor(), c.cursor);
        EXPECT_EQ(announced, 0);
    }
    // The poison of the second case does not undo the restore: the snapshot's notebook stays in
    // the store, in line with the cursor left at 7.
    EXPECT_EQ(column(u"SELECT name FROM notebooks WHERE id = 'from-snapshot'"_s), QStringList{u"Restored"_s});
}

// ---- Against the account service ----

TEST_F(SyncServiceTest, PagesAreMergedInBatchesOfAtMost600RecordsInOrder)
{
    SyncPeer &peer = localPeer();
    std::vector<QStringList> merges;
    const Subscription listening = peer.crdt().onTablesChanged().listen(
        [&](const TablesChangedEvent &event) { merges.push_back(event.tables); });

    struct Case {
        const char *name;
        int notebooks;
        std::vector<QStringList> merges;
    };
    // Whole changesets are gathered while the total stays within 600 records. In the first case
    // 400 + 150 = 550 fits and another 100 would make 650, so the notes merge separately. In the
    // second, the 900 notebooks exceed the limit by themselves and are expected as one merge,
    // after which 150 + 100 = 250 go together.
    const Case cases[] = {
        {"400, 150 and 100", 400, {{u"notebooks"_s, u"folders"_s}, {u"notes"_s}}},
        {"900, 150 and 100", 900, {{u"notebooks"_s}, {u"folders"_s, u"notes"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run on the same peer and account, so the prefix keeps their ids apart and
        // lets the counts below select the rows of one case.
        const QString prefix = QString::number(c.notebooks) + u'-';
        pushChangeset(changesetOf(u"notebooks"_s, c.notebooks, prefix + u"nb"_s,
                                  [](const QString &id, int i) { return notebookRecord(id, id, i); }));
        pushChangeset(changesetOf(u"folders"_s, 150, prefix + u"f"_s, folderRecord));
        const qint64 last = pushChangeset(changesetOf(u"notes"_s, 100, prefix + u"n"_s, noteRecord));
        merges.clear();

        // The result counts changesets, not records or merges: three were pushed, whatever their
        // size. The second case continues from the cursor the first one left.
        EXPECT_EQ(syncWait(peer.service->pull()), 3);
        EXPECT_EQ(merges, c.merges);
        EXPECT_EQ(peer.store->lastPulledCursor(), last);
        EXPECT_EQ(scalar(u"SELECT count(*) FROM notebooks WHERE id LIKE ?1"_s, {prefix + u'%'}).toInt(), c.notebooks);
        EXPECT_EQ(scalar(u"SELECT count(*) FROM notes WHERE id LIKE ?1"_s, {prefix + u'%'}).toInt(), 100);
    }
}

TEST_F(SyncServiceTest, APageStopsInFrontOfATextThatDoesNotOpen)
{
    SyncPeer &peer = localPeer();
    int announced = 0;
    peer.service->setOnRemoteChange([&] { ++announced; });
    pushChangeset(oneNotebook(u"p1"_s, u"First"_s));
    const qint64 second = pushChangeset(oneNotebook(u"p2"_s, u"Second"_s));
    const qint64 bad = pushText(foreignText(oneNotebook(u"p3"_s, u"Third"_s)));
    pushChangeset(oneNotebook(u"p4"_s, u"Fourth"_s));

    // The readable items in front of the bad one are merged, announced and covered by the cursor
    // before the exception leaves the pull. The fourth notebook is readable but must wait, because
    // moving the cursor past the bad item would skip it for good.
    const SyncPoisonException poison = poisonOf([&] { syncWait(peer.service->pull()); });
    EXPECT_EQ(poison.cursor(), bad);
    EXPECT_FALSE(poison.cause().isEmpty());
    EXPECT_EQ(peer.notebookNames(), (QStringList{u"First"_s, u"Second"_s}));
    EXPECT_EQ(peer.store->lastPulledCursor(), second);
    EXPECT_EQ(announced, 1);

    // Every later pass stops at the same item.
    EXPECT_EQ(poisonOf([&] { syncWait(peer.service->pull()); }).cursor(), bad);
    // The repeated pass starts right behind the second item and meets the bad one first. Nothing
    // is merged, so neither the cursor nor the number of announcements changes.
    EXPECT_EQ(peer.store->lastPulledCursor(), second);
    EXPECT_EQ(announced, 1);
}

TEST_F(SyncServiceTest, AFailedBatchIsMergedOneByOneUpToTheBadChangeset)
{
    SyncPeer &peer = localPeer();
    const qint64 first = pushChangeset(oneNotebook(u"k1"_s, u"Kept"_s));
    // This text opens without trouble, unlike one sealed with a foreign key; it is the merge that
    // refuses it for its clock.
    const qint64 bad = pushChangeset(oneNotebook(u"k2"_s, u"An hour ahead"_s, 3'600'000'000));
    pushChangeset(oneNotebook(u"k3"_s, u"After"_s));

    const SyncPoisonException poison = poisonOf([&] { syncWait(peer.service->pull()); });
    EXPECT_EQ(poison.cursor(), bad);
    EXPECT_TRUE(poison.cause().startsWith(u"Clock drift"_s)) << poison.cause().toStdString();
    // The poison carries the original exception along with its text, so the type of the merge
    // failure can still be told apart.
    EXPECT_THROW(std::rethrow_exception(poison.error()), MergeError);
    EXPECT_EQ(peer.notebookNames(), QStringList{u"Kept"_s});
    EXPECT_EQ(peer.store->lastPulledCursor(), first);
}

TEST_F(SyncServiceTest, BootstrapPassesAnUnreadableSnapshotForTheNextOlderOne)
{
    // These pushes come first so that the snapshots below can name cursors 1, 2 and 3. Their
    // contents do not matter, as the test restores from a snapshot and does not pull.
    for (int i = 0; i < 3; ++i)
        pushText(foreignText());
    const auto upload = [&](qint64 cursor, const QString &text) {
        EXPECT_TRUE(syncWait(client().pushSnapshot(token(), kOtherNode, cursor, text)));
    };
    upload(1, SyncService::_sealSnapshotStatic(sek(), oneNotebook(u"s1"_s, u"Oldest snapshot"_s)));
    upload(2, SyncService::_sealSnapshotStatic(sek(), oneNotebook(u"s2"_s, u"Older snapshot"_s)));
    // The newest snapshot is sealed with another key, so the bootstrap has to step back to cursor
    // 2. It must stop there: the oldest one is readable too, but its notebook may not appear.
    upload(3, SyncService::_sealSnapshotStatic(QByteArray(SyncCrypto::kKeyBytes, 'f'),
                                               oneNotebook(u"s3"_s, u"Newest snapshot"_s)));

    SyncPeer &fresh = newPeer(u"fresh"_s, uuid());
    int announced = 0;
    fresh.service->setOnRemoteChange([&] { ++announced; });
    EXPECT_TRUE(syncWait(fresh.service->bootstrapFromSnapshot()));
    EXPECT_EQ(fresh.notebookNames(), QStringList{u"Older snapshot"_s});
    EXPECT_EQ(fresh.store->lastPulledCursor(), 2);
    EXPECT_EQ(announced, 0);
}

TEST_F(SyncServiceTest, AFirstSyncWhoseOwnRecordsAllCameBackPushesNothing)
{
    SyncPeer &before = localPeer();
    const QString notebookId = createNotebook(u"Home"_s);
    create(u"Groceries"_s, {u"milk"_s}, notebookId);
    syncWait(before.service->push());
    const qint64 pushed = before.store->lastPushCursor();
    ASSERT_GT(pushed, 0);

    // The same device once its watermarks were cleared: its own push comes back first.
    SyncPeer &device = localPeer();
    EXPECT_EQ(syncWait(device.service->pull(true)), 1);
    // The newest clock over the three tables that the push filled. The pull must report exactly
    // this one, because the following push uses it as the bound for leaving out restored rows.
    const QString newestOwn = scalar(u"SELECT max(hlc) FROM (SELECT hlc FROM notebooks UNION ALL SELECT hlc FROM notes "
                                     "UNION ALL SELECT hlc FROM note_blocks)"_s)
                                  .toString();
    ASSERT_TRUE(device.service->restoredOwnHlc().has_value());
    EXPECT_EQ(device.service->restoredOwnHlc()->toString(), newestOwn);

    // Read before the push, because a push that drops all its rows still moves the clock watermark
    // up to this time. The push cursor stays at 0, as nothing was sent.
    const Hlc canonical = device.crdt().canonicalTime();
    syncWait(device.service->push(device.service->restoredOwnHlc()));
    ASSERT_TRUE(device.store->lastPushedHlc().has_value());
    EXPECT_EQ(*device.store->lastPushedHlc(), canonical);
    EXPECT_EQ(device.store->lastPushCursor(), 0);
    SyncPeer &other = newPeer(u"other"_s, uuid());
    EXPECT_EQ(syncWait(other.service->pull(true)), 1) << "the restored records were pushed again";

    // What is written afterwards still goes up.
    create(u"Later"_s, {u"bread"_s}, notebookId);
    // The new note's clocks lie above the restored bound, so the same argument no longer holds
    // anything back. The other device gets one further changeset and ends up with both notes.
    syncWait(device.service->push(device.service->restoredOwnHlc()));
    EXPECT_GT(device.store->lastPushCursor(), pushed);
    EXPECT_EQ(syncWait(other.service->pull(true)), 1);
    EXPECT_EQ(other.column(u"SELECT title FROM notes ORDER BY title"_s), (QStringList{u"Groceries"_s, u"Later"_s}));
}

TEST_F(SyncServiceTest, OtherDevicesPagesAreAnnouncedPageByPageAndADueSnapshotFollows)
{
    SyncPeer &peer = localPeer();
    int announced = 0;
    peer.service->setOnRemoteChange([&] { ++announced; });
    // One page holds at most 100 changesets: two pages, the second fetched while the first merges.
    qint64 last = 0;
    for (int i = 0; i < 101; ++i)
        last = pushChangeset(oneNotebook(u"r%1"_s.arg(i), u"Remote %1"_s.arg(i)));

    // The 101 changesets arrive as pages of 100 and 1, and each page gives one announcement. The
    // pull reports that a snapshot is due but does not upload it, which the empty bootstrap answer
    // further down confirms.
    EXPECT_EQ(syncWait(peer.service->pull()), 101);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(peer.store->lastPulledCursor(), last);
    EXPECT_TRUE(peer.service->snapshotDue());

    // This peer shares the note store with the first one but starts with empty watermarks, so it
    // fetches all 101 changesets again. The reference to the first peer stays valid, since the
    // fixture holds each peer through a pointer of its own.
    SyncPeer &ownView = localPeer();
    int ownAnnounced = 0;
    ownView.service->setOnRemoteChange([&] { ++ownAnnounced; });
    EXPECT_EQ(syncWait(ownView.service->pull(true)), 101);
    EXPECT_EQ(ownAnnounced, 0) << "a pull that includes this device's own pushes announced a page";

    // A later pass that merges nothing still leaves the snapshot the service asked for.
    EXPECT_FALSE(syncWait(client().getBootstrap(token(), kOtherNode)).has_value());
    EXPECT_EQ(syncWait(peer.service->syncNow()), 0);
    EXPECT_EQ(announced, 2);
    const auto snapshot = syncWait(client().getBootstrap(token(), kOtherNode));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->cursor, last);
    EXPECT_EQ(SyncService::_openSnapshotStatic(sek(), snapshot->ciphertext).records(u"notebooks"_s).size(), 101);
}

TEST_F(SyncServiceTest, ASnapshotCoversTheHigherCursorAndOnlyOneUploadRunsAtATime)
{
    SyncPeer &peer = localPeer();
    createNotebook(u"Covered"_s);
    const auto stored = [&] { return syncWait(client().getBootstrap(token(), kOtherNode)); };

    // The notebook exists only locally. With both cursors at 0 there is no position on the service
    // that a snapshot could claim to cover.
    syncWait(peer.service->_maybeWriteSnapshot());
    EXPECT_FALSE(stored().has_value()) << "uploaded while both cursors are 0";

    SyncPeer &empty = newPeer(u"empty"_s, uuid());
    pushText(foreignText());
    empty.store->setLastPulledCursor(1);
    syncWait(empty.service->_maybeWriteSnapshot());
    EXPECT_FALSE(stored().has_value()) << "uploaded a store without records";

    for (int i = 1; i < 57; ++i)
        pushText(foreignText());
    // One text was pushed above and 56 in the loop, so 57 is the account's latest cursor. The
    // snapshot must take the higher of 57 and 52, whichever direction it belongs to.
    peer.store->setLastPushCursor(57);
    peer.store->setLastPulledCursor(52);
    // The first call runs until it waits for the network, and the second must see it in flight and
    // finish at once. The first task is kept and awaited afterwards, so that the upload is
    // complete before the stored snapshot is read.
    auto first = peer.service->_maybeWriteSnapshot();
    auto second = peer.service->_maybeWriteSnapshot();
    EXPECT_TRUE(second.isReady()) << "a second upload started while one was in flight";
    syncWait(std::move(first));

    const auto snapshot = stored();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->cursor, 57);
    const CrdtChangeset restored = SyncService::_openSnapshotStatic(sek(), snapshot->ciphertext);
    ASSERT_EQ(restored.records(u"notebooks"_s).size(), 1);
    EXPECT_EQ(restored.records(u"notebooks"_s).front().value(u"name"_s).toString(), u"Covered"_s);
    // Asking for a snapshot older than 57 finds none, which shows that no other upload left one at
    // a lower cursor.
    EXPECT_FALSE(syncWait(client().getBootstrap(token(), kOtherNode, 57)).has_value());
}
