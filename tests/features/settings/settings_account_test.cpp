// The account settings page: relative times and labels, the rows for each account state, the
// sign-out questions and what each answer leads to, and the new recovery key and its failures.

#include "features/settings/settings_account_model.h"

#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/sync/account_controller.h"
#include "core/sync/attachment_backup_controller.h"
#include "core/sync/audio_backup_controller.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/sync/sync_controller.h"
#include "core/widgets/toast_service.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "platform/time/clock.h"
#include "platform/time/timers.h"
#include "router/router.h"

#include "support/sync_wait.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/test_clock.h"
#include "support/ui/toast_recorder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace orvane::test {
namespace {

// One second in microseconds, the unit of clock.nowMicros() and of the elapsed values below. As a
// qint64 it also makes every product it takes part in 64-bit.
constexpr qint64 kSecond = 1000000;

TEST(SettingsAccount, RelativeTimesAndSyncSubtitles)
{
    // Units are cut down, not rounded: 61 minutes reads 1h, and 23 h 59 min still reads 23h. The
    // 59 s and 60 s pair fixes the exact edge where minutes begin. A negative elapsed time, as
    // after the clock is set back, reads "just now" and not as a minus number.
    const struct {
        qint64 elapsed;
        const char *text;
    } times[] = {
        {0, "just now"},      {59 * kSecond, "just now"},   {60 * kSecond, "1m ago"},
        {61 * 60 * kSecond, "1h ago"}, {23 * 3600 * kSecond + 59 * 60 * kSecond, "23h ago"},
        {48 * 3600 * kSecond, "2d ago"}, {-5 * kSecond, "just now"},
    };
    for (const auto &t : times)
        EXPECT_EQ(relativeTimeText(t.elapsed), QString::fromUtf8(t.text)) << t.elapsed;

    // The time is passed in as a fixed value, so the cases don't depend on the real clock. The int
    // literal fits in 32 bits, but the product of 1.8e15 does not, which is why kSecond has to be
    // 64-bit.
    const qint64 now = 1'800'000'000 * kSecond;
    // Idle and disabled both show the last sync time, and only a missing time gives the invitation
    // to click. Syncing and offline ignore the time they carry. An error shows its own message,
    // and both no message and an empty one fall back to the general text, so the row is not left
    // blank.
    const struct {
        SyncStatus status;
        QString subtitle;
    } cases[] = {
        {{SyncPhase::idle, now - 59 * kSecond}, u"Last synced just now."_s},
        {{SyncPhase::idle, now - 61 * 60 * kSecond}, u"Last synced 1h ago."_s},
        {{SyncPhase::disabled, now - 48 * 3600 * kSecond}, u"Last synced 2d ago."_s},
        {{SyncPhase::idle, std::nullopt}, u"Click to sync now."_s},
        {{SyncPhase::syncing, now}, u"Syncing your notes across your devices\u2026"_s},
        {{SyncPhase::offline, now}, u"Offline. Your changes will sync when you reconnect."_s},
        {{SyncPhase::error, now, u"Your session expired."_s}, u"Your session expired."_s},
        {{SyncPhase::error, now, std::nullopt}, u"Something went wrong. Click to try again."_s},
        {{SyncPhase::error, now, QString()}, u"Something went wrong. Click to try again."_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(syncRowSubtitle(c.status, now), c.subtitle) << c.subtitle.toStdString();
}

TEST(SettingsAccount, BackupPhaseLabels)
{
    // The position in this list is the numeric value of the phase: 0 and 1 share a label, 2 is
    // backing up, and so on up to 5. Reordering either enum, or inserting a phase before the end,
    // breaks the match.
    const QStringList labels{u"Up to date"_s,        u"Up to date"_s,   u"Backing up\u2026"_s,
                             u"Waiting for Wi-Fi"_s, u"Storage full"_s, u"Paused"_s};
    for (int phase = 0; phase < labels.size(); ++phase) {
        // The same number is cast to both enums, so the recording and image phases have to stay in
        // step with each other as well as with the list.
        EXPECT_EQ(backupPhaseLabel(AudioBackupPhase(phase)), labels.at(phase));
        EXPECT_EQ(backupPhaseLabel(AttachmentBackupPhase(phase)), labels.at(phase));
    }
}

// Controllers that publish what a test sets and start nothing.
class StillSync final : public SyncController
{
public:
    // The status starts as a default value. Tests replace it through setState() on the notifier,
    // so each status the page sees is one the test chose.
    SyncStatus build(Ref &) override { return {}; }
};
class StillAudioBackup final : public AudioBackupController
{
public:
    AudioBackupStatus build(Ref &) override { return {}; }
};
class StillImageBackup final : public AttachmentBackupController
{
public:
    AttachmentBackupStatus build(Ref &) override { return {}; }
};

class SettingsAccountModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The account finishes loading before the model starts, so a late restore can't land on
        // top of the state that signIn() sets afterwards.
        syncWait(container.notifier(accountControllerProvider).hydrated());
        model = std::make_unique<SettingsAccountModel>();
        // The actions are given by position: sync now, check that everything is synced, sign out,
        // make a new key. Each one logs its name first, so a test can compare both which actions
        // ran and in what order. They are in place before start() connects the model to the
        // container.
        model->setActions({
            [this]() -> QCoro::Task<void> {
                log << u"syncNow"_s;
                co_return;
            },
            [this]() -> QCoro::Task<bool> {
                log << u"isFullySynced"_s;
                // The optional delay keeps the check suspended until the test clock moves, which
                // gives a test time to destroy the model in the middle of a sign-out.
                if (slowPush)
                    co_await Timers::current().delay(1s);
                co_return fullySynced;
            },
            [this]() -> QCoro::Task<void> {
                log << u"signOut"_s;
                // The fake changes the account state too, so tests can check the result through
                // isSignedIn() and not only through the log.
                container.notifier(accountControllerProvider).setState(AccountState::signedOutState());
                co_return;
            },
            [this]() -> QCoro::Task<QString> {
                log << u"regenerate"_s;
                // The exception leaves through the coroutine and is rethrown where the model
                // awaits it, the same path a failed request would take.
                if (regenerateFailure)
                    throw *regenerateFailure;
                co_return u"ABCD-EFGH-JKLM-NPQR"_s;
            },
        });
        model->start(container);
    }
    void signIn()
    {
        container.notifier(accountControllerProvider).setState(AccountState::signedInState(u"maya@example.org"_s));
        // Lets queued notifications reach the model, so its properties are current when the caller
        // reads them.
        QCoreApplication::processEvents();
    }

    TestClock clock;
    ToastService toastHost;
    ToastRecorder toasts;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/settings/account"_s);
    // Only the account controller, among those the tests drive, keeps its own implementation; it
    // works on in-memory storage. The three sync and backup controllers are the still ones above,
    // and prompts and routes go to recorders.
    ProviderContainer container{{
        preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
        secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()),
        promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
        routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
        syncControllerProvider.overrideWith([] { return std::make_shared<StillSync>(); }),
        audioBackupControllerProvider.overrideWith([] { return std::make_shared<StillAudioBackup>(); }),
        attachmentBackupControllerProvider.overrideWith([] { return std::make_shared<StillImageBackup>(); }),
    }};
    // Declared after the container, so it is destroyed first: members go in reverse order, and the
    // model was started on that container.
    std::unique_ptr<SettingsAccountModel> model;
    QStringList log;
    bool fullySynced = true;
    bool slowPush = false;
    std::optional<SyncApiException> regenerateFailure;
};

// One page is taken through its states in sequence, from signed out to syncing to failed, so each
// block starts from what the previous one left behind.
TEST_F(SettingsAccountModelTest, RowsFollowTheAccountSyncAndBackups)
{
    EXPECT_FALSE(model->signedIn());
    model->setUpSync();
    EXPECT_EQ(router->calls(), QStringList{u"push /account"_s});

    signIn();
    EXPECT_TRUE(model->signedIn());
    EXPECT_EQ(model->email(), u"maya@example.org"_s);
    // The still controllers have published nothing but their default status here, and that already
    // has to give a readable label.
    EXPECT_EQ(model->recordingsLabel(), u"Up to date"_s) << "both backups disabled";
    EXPECT_EQ(model->imagesLabel(), u"Up to date"_s);

    container.notifier(syncControllerProvider).setState({SyncPhase::idle, clock.nowMicros() - 59 * kSecond});
    QCoreApplication::processEvents();
    EXPECT_EQ(model->syncTitle(), u"Sync now"_s);
    EXPECT_EQ(model->syncSubtitle(), u"Last synced just now."_s);
    // 59 s plus 2 min is 179 s, which is cut down to 2m. No new status is published in between, so
    // the text has to follow the clock by itself.
    clock.advance(2min);
    EXPECT_EQ(model->syncSubtitle(), u"Last synced 2m ago."_s) << "the time moves on while the page is open";

    container.notifier(syncControllerProvider).setState({SyncPhase::syncing});
    QCoreApplication::processEvents();
    EXPECT_EQ(model->syncTitle(), u"Syncing\u2026"_s);
    EXPECT_FALSE(model->syncAccent());
    model->syncNow();
    EXPECT_EQ(log, QStringList{u"syncNow"_s}) << "a tap during a pass still asks; the controller decides";

    container.notifier(syncControllerProvider).setState({SyncPhase::error});
    container.notifier(audioBackupControllerProvider).setState({AudioBackupPhase::overCap});
    container.notifier(attachmentBackupControllerProvider).setState({AttachmentBackupPhase::waitingForNetwork});
    QCoreApplication::processEvents();
    EXPECT_EQ(model->syncTitle(), u"Sync now"_s);
    EXPECT_TRUE(model->syncAccent());
    EXPECT_EQ(model->syncSubtitle(), u"Something went wrong. Click to try again."_s);
    EXPECT_EQ(model->recordingsLabel(), u"Storage full"_s);
    EXPECT_EQ(model->imagesLabel(), u"Waiting for Wi-Fi"_s);

    // Drops the push recorded by setUpSync(), so the list compared next holds just the delete
    // route.
    router->clear();
    model->deleteAccount();
    EXPECT_EQ(router->calls(), QStringList{u"push /account/delete"_s});
}

TEST_F(SettingsAccountModelTest, SignOutAsksFirstAndWarnsWhenNotEverythingSynced)
{
    signIn();
    const struct {
        const char *name;
        // Answers are queued in the order the questions come. False is a refusal and nullopt a
        // dismissed dialog, and both must stop the sign-out at that point.
        std::vector<std::optional<bool>> answers;
        bool synced;
        QStringList calls;
        bool signedOut;
        int questions;
    } cases[] = {
        {"first question declined", {false}, true, {}, false, 1},
        {"first question dismissed", {std::nullopt}, true, {}, false, 1},
        {"confirmed, fully synced", {true}, true, {u"isFullySynced"_s, u"signOut"_s}, true, 1},
        {"not synced, second declined", {true, false}, false, {u"isFullySynced"_s}, false, 2},
        {"not synced, signed out anyway", {true, true}, false, {u"isFullySynced"_s, u"signOut"_s}, true, 2},
    };
    for (const auto &c : cases) {
        // Signs in again for each case, because a case that went through leaves the account signed
        // out.
        signIn();
        log.clear();
        router->clear();
        toasts.clear();
        // The recorded questions are not cleared between cases, so each case counts only those
        // added since this point. The checks after the loop rely on the full list.
        const qsizetype before = prompts->confirms().size();
        fullySynced = c.synced;
        for (const auto &answer : c.answers)
            prompts->answerConfirm(answer);
        syncWait(model->runSignOut());
        EXPECT_EQ(log, c.calls) << c.name;
        EXPECT_EQ(!container.read(accountControllerProvider).isSignedIn(), c.signedOut) << c.name;
        EXPECT_EQ(prompts->confirms().size() - before, c.questions) << c.name;
        if (c.signedOut) {
            EXPECT_EQ(router->calls(), QStringList{u"go /"_s}) << c.name;
            EXPECT_EQ(toasts.messages(),
                      QStringList{u"Signed out successfully. Sign in anytime to restore your notes."_s})
                << c.name;
        } else {
            EXPECT_TRUE(router->calls().isEmpty()) << c.name;
            EXPECT_TRUE(toasts.messages().isEmpty()) << c.name;
        }
    }
    // The list still holds all seven questions (1+1+1+2+2). The first is therefore the plain
    // sign-out question, and the last is the warning from the final case.
    const ConfirmPrompt first = prompts->confirms().at(0);
    EXPECT_EQ(first.title, u"Sign out of sync?"_s);
    EXPECT_EQ(first.message, u"This device stops syncing and its local notes are cleared from it. Your notes stay safe "
                             u"in your account\u2014sign back in anytime to restore them."_s);
    EXPECT_EQ(first.confirmLabel, u"Sign out"_s);
    EXPECT_FALSE(first.destructive);
    const ConfirmPrompt second = prompts->confirms().last();
    EXPECT_EQ(second.title, u"Notes not fully backed up"_s);
    EXPECT_EQ(second.message,
              u"Some notes on this device haven\u2019t synced to your account yet. If you sign out now, they\u2019ll be "
              u"permanently removed from this device and can\u2019t be restored. Sign out anyway?"_s);
    EXPECT_EQ(second.confirmLabel, u"Sign out anyway"_s);
    EXPECT_TRUE(second.destructive);
}

TEST_F(SettingsAccountModelTest, APageThatLeftNavigatesAndToastsNothing)
{
    signIn();
    slowPush = true;
    fullySynced = false;
    prompts->answerConfirm(true);
    // A second yes is queued on purpose. If the model did ask again after the page had gone, the
    // sign-out would go through and show up in the log.
    prompts->answerConfirm(true);
    // The task starts running at once, takes the first answer and then waits in the one-second
    // check. The model is destroyed during that wait, and moving the clock resumes the coroutine
    // without it.
    auto signingOut = model->runSignOut();
    model.reset();
    clock.advance(1s);
    syncWait(std::move(signingOut));
    EXPECT_EQ(log, QStringList{u"isFullySynced"_s}) << "gone during the push attempt: no second question, no sign-out";
    EXPECT_EQ(prompts->confirms().size(), 1);
    EXPECT_TRUE(router->calls().isEmpty());
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(SettingsAccountModelTest, ANewRecoveryKeyGoesOnlyToTheRecoveryKeyPage)
{
    signIn();
    // A dismissed question counts as a refusal, so the action that makes the key must not run.
    prompts->answerConfirm(std::nullopt);
    syncWait(model->runRegenerate());
    EXPECT_TRUE(log.isEmpty()) << "not confirmed: nothing made";

    prompts->answerConfirm(true);
    syncWait(model->runRegenerate());
    const ConfirmPrompt asked = prompts->confirms().last();
    EXPECT_EQ(asked.title, u"Generate a new recovery key?"_s);
    EXPECT_EQ(asked.message, u"Your current recovery key will stop working. You\u2019ll see the new key once \u2014 save "
                             u"it somewhere safe."_s);
    EXPECT_EQ(asked.confirmLabel, u"Generate"_s);
    EXPECT_FALSE(asked.destructive);
    // Stops the test here if nothing was pushed, since the next lines index the first entry.
    ASSERT_EQ(router->log().size(), 1);
    EXPECT_EQ(router->log().at(0).kind, u"push"_s);
    EXPECT_EQ(router->log().at(0).location, u"/account/recovery-key?flow=regenerate"_s);
    // The key travels as the route's extra value and is not part of the location string.
    EXPECT_EQ(router->log().at(0).extra.toString(), u"ABCD-EFGH-JKLM-NPQR"_s);
    EXPECT_TRUE(toasts.messages().isEmpty()) << "the key is never shown in a toast";

    // Status 0 gives the connection text, while other failures, a 401 included, share one general
    // text. The exception's own message, "failed", must not reach the user.
    const struct {
        int status;
        QString toast;
    } failures[] = {
        {0, u"Network error. Check your connection."_s},
        {500, u"Couldn\u2019t generate a new key. Please try again."_s},
        {401, u"Couldn\u2019t generate a new key. Please try again."_s},
    };
    for (const auto &f : failures) {
        router->clear();
        toasts.clear();
        regenerateFailure = SyncApiException(f.status, u"failed"_s);
        // Each run uses up one answer, so the confirmation is queued again for every failure.
        prompts->answerConfirm(true);
        syncWait(model->runRegenerate());
        EXPECT_EQ(toasts.messages(), QStringList{f.toast}) << f.status;
        EXPECT_TRUE(router->calls().isEmpty()) << f.status;
    }
}

} // namespace
} // namespace orvane::test
