// The sync controller on the real account service: when passes run, how failures show and are
// retried, the first sync with and without the merge choice, and the vacuum after a pass.

#include "sync_controller_test_support.h"

#include "core/data/tombstone_vacuum_gate.h"
#include "support/raw_http_server.h"

#include <QGuiApplication>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Each test starts the controller, lets the pass that starting sets off come to its end, then
// takes a baseline of how many syncing statuses were published. It then triggers something: a call
// to syncNow, a store change, an application state signal or a timer reached by moving m_time by
// hand. The rise over the baseline tells how many passes ran, and the last published status tells
// how they ended. The second fixture puts a scripted HTTP server behind the same controller, so
// that answers to push and pull can be chosen per test.
class SyncControllerTest : public SyncControllerFixture
{
};

TEST_F(SyncControllerTest, StartWithAStoredSignInRunsAFirstPassFlaggedAsFirstRunAndLaterPassesAreNot)
{
    // A second device over the same stored session and preferences: the app starting again.
    AccountDevice &restarted = device({}, dev().secure, dev().preferences);
    // The sign-in has to come back from the shared secure storage alone, because this device never
    // signs in itself.
    ASSERT_TRUE(restarted.hydrate().isSignedIn());
    QList<SyncStatus> statuses;
    auto watching = restarted.container.watch(syncControllerProvider,
                                              [&](const SyncStatus &status) { statuses.append(status); });
    // Three statuses make one complete run: the idle value from before the pass, syncing, then
    // idle again with a sync time.
    ASSERT_TRUE(spinUntil([&] { return statuses.size() >= 3; }));
    EXPECT_EQ(statuses[0], (SyncStatus{SyncPhase::idle, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(statuses[1].phase, SyncPhase::syncing);
    EXPECT_TRUE(statuses[1].firstRun);
    EXPECT_EQ(statuses[2].phase, SyncPhase::idle);
    // Exact equality holds only while the clock stands still between the end of the pass and this
    // read.
    EXPECT_EQ(statuses[2].lastSyncedMicros, Clock::current().nowMicros());
    // The account was empty: the local notebooks went up and the first sync is complete.
    EXPECT_TRUE(SyncStore(restarted.preferences).firstSyncDone());
    EXPECT_TRUE(SyncStore(restarted.preferences).lastPushedHlc().has_value());

    syncWait(restarted.container.notifier(syncControllerProvider).syncNow());
    // The pass adds syncing and idle to the first three. The assertion is fatal because index 3 is
    // read next.
    ASSERT_EQ(statuses.size(), 5);
    EXPECT_EQ(statuses[3].phase, SyncPhase::syncing);
    EXPECT_FALSE(statuses[3].firstRun);
    restarted.container.notifier(syncControllerProvider).stop();
    EXPECT_EQ(restarted.container.read(syncControllerProvider), SyncStatus{});
}

TEST_F(SyncControllerTest, StoreChangesOneSecondApartStartOnePassThreeSecondsAfterTheLast)
{
    startController();
    waitForPassEnd();
    const int before = syncingCount();
    for (int i = 0; i < 3; ++i) {
        syncWait(repo().createNotebook(u"Change %1"_s.arg(i)));
        // The changes fall at 0, 1 and 2 s. Time is not moved after the last one, so the full
        // three seconds are still ahead and the pass is due at 5 s.
        if (i < 2)
            m_time.advance(1s);
    }
    // This reaches 4.9 s, well past three seconds after the first change, so a delay that was not
    // restarted by later changes would show up here.
    m_time.advance(2900ms);
    // Moving the time alone may not let queued work run; spinning gives an unwanted pass the
    // chance to be counted.
    spinFor(100);
    EXPECT_EQ(syncingCount(), before);
    m_time.advance(100ms);
    waitForPassEnd();
    EXPECT_EQ(syncingCount(), before + 1);
    EXPECT_EQ(published().last().phase, SyncPhase::idle);
}

TEST_F(SyncControllerTest, RequestsDuringAPassFoldIntoExactlyOneMorePass)
{
    startController();
    waitForPassEnd();
    const int before = syncingCount();
    // The task is kept rather than awaited, so the next two calls arrive while its pass is still
    // under way.
    auto first = controller().syncNow();
    // The pass is waiting for the service now; these only ask for one more.
    syncWait(controller().syncNow());
    syncWait(controller().syncNow());
    syncWait(std::move(first));
    // One for the running pass and one for both later requests together; a pass per request would
    // give three. The count is read as soon as the first task ends, so that task has to cover the
    // follow-up pass too.
    EXPECT_EQ(syncingCount(), before + 2);
    EXPECT_EQ(published().last().phase, SyncPhase::idle);
}

TEST_F(SyncControllerTest, SigningOutDisablesSyncAndKeepsNoTimerOrService)
{
    startController();
    waitForPassEnd();
    syncWait(repo().createNotebook(u"Pending"_s));
    // The new notebook has armed the delay timer. Without this check, finding no timers after
    // signing out would prove nothing.
    ASSERT_EQ(m_time.timers().pendingCount(), 1);
    syncWait(dev().account().signOut());
    spinFor(100);
    EXPECT_EQ(status(), SyncStatus{});
    EXPECT_FALSE(controller().hasService());
    EXPECT_EQ(m_time.timers().pendingCount(), 0);
    const int before = syncingCount();
    syncWait(controller().syncNow());
    EXPECT_EQ(syncingCount(), before);
}

TEST_F(SyncControllerTest, BecomingActiveAgainRunsAPass)
{
    startController();
    waitForPassEnd();
    const int before = syncingCount();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // Going inactive must not start a pass, and the short spin gives a wrong one time to appear
    // before the count is compared.
    spinFor(50);
    EXPECT_EQ(syncingCount(), before);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    waitForPassEnd();
    EXPECT_EQ(syncingCount(), before + 1);
}

TEST_F(SyncControllerTest, FirstPassAfterSignInDoesNotVacuumAndALaterOneDoes)
{
    startController();
    waitForPassEnd();
    // Shows that the first pass really pushed, so the missing vacuum key below cannot be explained
    // by a pass that did nothing.
    ASSERT_TRUE(store().lastPushedHlc().has_value());
    EXPECT_FALSE(dev().preferences->containsKey(tombstoneVacuumAtKey()));
    syncWait(controller().syncNow());
    // The stored key is the trace a vacuum leaves. Waiting for it allows the vacuum to finish
    // after syncNow has returned.
    EXPECT_TRUE(spinUntil([&] { return dev().preferences->containsKey(tombstoneVacuumAtKey()); }));
}

TEST_F(SyncControllerTest, AccountNotebooksOverEmptyLocalOnesReplaceThemWithoutAsking)
{
    const QStringList local = column(u"SELECT id FROM notebooks WHERE is_deleted = 0"_s);
    ASSERT_FALSE(local.isEmpty());
    // The account must hold its notebook before the controller starts, so that the first pass
    // already finds both sides filled.
    pushAccountNotebook(u"acct-nb"_s, u"From the account"_s);
    startController();
    waitForPassEnd();
    EXPECT_EQ(column(u"SELECT id FROM notebooks WHERE is_deleted = 0"_s), QStringList{u"acct-nb"_s});
    EXPECT_TRUE(store().firstSyncDone());
    EXPECT_FALSE(dev().container.read(mergePromptProvider));
    EXPECT_EQ(published().last().phase, SyncPhase::idle);
}

TEST_F(SyncControllerTest, LocalNotesAgainstAccountNotebooksWaitForTheChoiceThenApplyIt)
{
    const QString localNotebook = column(u"SELECT id FROM notebooks WHERE is_deleted = 0"_s).value(0);
    NewNote note;
    note.notebookId = localNotebook;
    note.title = u"Kept here"_s;
    // This note is what separates the case from the previous test: local notebooks without notes
    // are replaced silently, while one with a note raises the question.
    syncWait(repo().createNote(note));
    pushAccountNotebook(u"acct-nb"_s, u"From the account"_s);
    startController();
    waitForPassEnd();
    EXPECT_TRUE(dev().container.read(mergePromptProvider));
    EXPECT_TRUE(controller().mergePending());
    EXPECT_FALSE(store().firstSyncDone());
    // Waiting for the choice counts as idle, not as an error.
    EXPECT_EQ(published().last().phase, SyncPhase::idle);

    // Nothing runs while the choice is pending.
    const int before = syncingCount();
    syncWait(controller().syncNow());
    EXPECT_EQ(syncingCount(), before);

    syncWait(controller().resolveMerge(MergeStrategy::discardLocal));
    EXPECT_FALSE(dev().container.read(mergePromptProvider));
    EXPECT_TRUE(store().firstSyncDone());
    // Discarding sets deleted_at but leaves is_deleted at 0, so the notebook's row still matches
    // here, unlike the replaced notebooks of the previous test.
    EXPECT_EQ(column(u"SELECT id FROM notebooks WHERE deleted_at IS NOT NULL AND is_deleted = 0"_s),
              QStringList{localNotebook});
    // The choice itself, then one more pass.
    EXPECT_EQ(syncingCount(), before + 2);
    EXPECT_EQ(published().last().phase, SyncPhase::idle);
}

/// A controller whose service speaks to a scripted server; the account stays on the real one.
class SyncControllerFailures : public SyncControllerFixture
{
protected:
    // The order matters: the base fixture comes first because the store is used next, and the
    // first sync is marked done before the controller starts, or its opening pass would take the
    // first-sync path. That pass is begun here, so test bodies start with it still to be waited
    // for.
    void SetUp() override
    {
        SyncControllerFixture::SetUp();
        // Later passes only: push and pull.
        store().completeFirstSync();
        // Copied into the factory by value, since the factory may be called after this function
        // has returned.
        const QString url = m_server.baseUrl();
        startController([url](SyncServiceOptions options) {
            options.api = std::make_shared<SyncApi>(url);
            return SyncService::create(std::move(options));
        });
    }
    void answerPush(RawResponse response) { m_server.answer("POST", "/orvane/sync/push", std::move(response)); }
    // A pass both pushes and pulls, so both answers are needed for it to end idle. They stay in
    // force until replaced, as one scripted 503 serves several retries below.
    void succeed()
    {
        answerPush({.body = R"({"cursor":1})"});
        m_server.answer("GET", "/orvane/sync/pull", {.body = R"({"items":[]})"});
    }

    RawHttpServer m_server;
};

TEST_F(SyncControllerFailures, TransientFailuresRetryOnAGrowingScheduleUntilAPassSucceeds)
{
    answerPush({.status = 503, .reason = "Service Unavailable", .body = R"({"error":"maintenance"})"});
    waitForPassEnd();
    EXPECT_EQ(published().last(), (SyncStatus{SyncPhase::error, std::nullopt, u"maintenance"_s, false}));
    EXPECT_TRUE(logText().contains(u"sync.error"_s));
    EXPECT_TRUE(logText().contains(u"503 maintenance"_s));

    // The wait stops growing at 120 s, which is why that value appears twice.
    for (const auto delay : {10s, 30s, 60s, 120s, 120s}) {
        const int before = syncingCount();
        // The opening pass makes the count 1, so before runs 1, 2, 3, 4, 5 over the five delays.
        // Only the second 120 s retry meets the condition and succeeds; the first one, at 4, still
        // fails and shows that the cap repeats.
        if (delay == 120s && before == 5)
            succeed();
        // Stopping 100 ms short pins the delay from below: for the first retry nothing may run at
        // 9.9 s, and the pass comes at 10 s.
        m_time.advance(delay - 100ms);
        spinFor(50);
        EXPECT_EQ(syncingCount(), before) << delay.count();
        m_time.advance(100ms);
        waitForPassEnd();
        EXPECT_EQ(syncingCount(), before + 1) << delay.count();
    }
    EXPECT_EQ(published().last().phase, SyncPhase::idle);
    EXPECT_EQ(m_time.timers().pendingCount(), 0);

    // The schedule starts again from 10 s.
    m_server.answer("GET", "/orvane/sync/pull", {.drop = true});
    syncWait(controller().syncNow());
    EXPECT_EQ(published().last().phase, SyncPhase::offline);
    const int before = syncingCount();
    // Had the success not reset the schedule, the next retry would be 120 s away and this step
    // would start nothing.
    m_time.advance(10s);
    waitForPassEnd();
    EXPECT_EQ(syncingCount(), before + 1);
}

TEST_F(SyncControllerFailures, RefusalsPoisonAndOtherFailuresShowTheirMessageAndWaitForTheNextTrigger)
{
    waitForPassEnd();
    struct Case {
        const char *name;
        std::function<void()> script;
        QString message;
        QString event;
    };
    // An item whose ciphertext the client cannot open; its cursor, 7, is what the log line has to
    // name.
    const QByteArray garbage = R"({"items":[{"cursor":7,"ciphertext":"bm90IGEgYm94"}]})";
    const std::vector<Case> cases = {
        {"401", [&] { answerPush({.status = 401, .reason = "Unauthorized", .body = R"({"error":"unauthorized"})"}); },
         SyncController::sessionExpiredMessage(), u"sync.error 401 unauthorized"_s},
        {"426", [&] { answerPush({.status = 426, .reason = "Upgrade Required", .body = R"({"error":"upgrade"})"}); },
         SyncController::outdatedMessage(), u"sync.error 426 upgrade"_s},
        {"409", [&] { answerPush({.status = 409, .reason = "Conflict", .body = R"({"error":"conflict"})"}); },
         u"conflict"_s, u"sync.error 409 conflict"_s},
        {"poison",
         [&] {
             // The 409 push answer of the preceding case is still in force, so the push must be
             // made to succeed before the pull can be reached.
             succeed();
             m_server.answer("GET", "/orvane/sync/pull", {.body = garbage});
         },
         SyncController::poisonMessage(), u"sync.poison cursor 7"_s},
        {"unreadable answer",
         [&] {
             succeed();
             m_server.answer("GET", "/orvane/sync/pull", {.body = R"({"nothing":true})"});
         },
         {}, u"sync.fail ResponseTypeException"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        syncWait(controller().syncNow());
        const SyncStatus last = published().last();
        EXPECT_EQ(last.phase, SyncPhase::error);
        // An empty message means the exact text is not fixed; the check after this block still
        // requires some text to be shown.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(last.message, c.message);
        }
        EXPECT_TRUE(last.message.has_value() && !last.message->isEmpty());
        // The log keeps growing over the cases, but each expected event is different, so an
        // earlier case cannot satisfy a later one.
        EXPECT_TRUE(logText().contains(c.event)) << logText().toStdString();
        // Unlike the 503 above, none of these arms a retry timer.
        EXPECT_EQ(m_time.timers().pendingCount(), 0);
    }
}

TEST_F(SyncControllerFailures, FullySyncedOnlyWhenThePushSucceeds)
{
    waitForPassEnd();
    answerPush({.drop = true});
    syncWait(repo().createNotebook(u"Unsent"_s));
    EXPECT_FALSE(syncWait(controller().isFullySynced()));
    // Neither syncNow nor a time step comes between the two checks, so the changed result comes
    // from the call making its own attempt to push.
    succeed();
    EXPECT_TRUE(syncWait(controller().isFullySynced()));
    controller().stop();
    // The server would still accept a push, so the false answer comes from the controller being
    // stopped.
    EXPECT_FALSE(syncWait(controller().isFullySynced()));
}

} // namespace
} // namespace orvane::test
