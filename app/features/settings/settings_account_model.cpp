/*
 * Turns the account, sync and backup states into the page's texts and runs its actions. Each watch
 * callback stores its state and calls refresh, which rebuilds the sync subtitle against the clock
 * and emits the one signal shared by the properties; a periodic timer calls refresh too. The
 * sign-out and recovery-key coroutines ask through Prompts, call the functions copied from
 * m_actions and then navigate, checking after a wait that the model still exists. start has to run
 * first, as it supplies the container and, unless setActions did so earlier, the actions.
 */
#include "features/settings/settings_account_model.h"

#include "core/app/run_detached.h"
#include "core/sync/account_controller.h"
#include "core/sync/attachment_backup_controller.h"
#include "core/sync/audio_backup_controller.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/sync/sync_controller.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "platform/state/qml_provider_scope.h"
#include "platform/time/clock.h"
#include "router/navigation_actions.h"
#include "router/router.h"

#include <QPointer>
#include <QQmlEngine>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kMicrosPerSecond = 1000000;
// The relative time of the last sync moves on while the page stays open.
constexpr std::chrono::milliseconds kTickInterval{30000};

// Works on the enum's number so that one table serves both backup types. Phases 0 and 1, and a
// number not listed, read "Up to date"; reordering either enum would shift the labels without a
// compile error.
QString phaseLabel(int phase)
{
    // Both backups share these phases, in this order.
    switch (phase) {
    case 2:
        return u"Backing up\u2026"_s;
    case 3:
        return u"Waiting for Wi-Fi"_s;
    case 4:
        return u"Storage full"_s;
    case 5:
        return u"Paused"_s;
    default:
        return u"Up to date"_s;
    }
}

} // namespace

QString relativeTimeText(qint64 elapsedMicros)
{
    // A clock set back since the event gives a negative time, which counts as zero and reads "just
    // now".
    const qint64 seconds = std::max<qint64>(0, elapsedMicros / kMicrosPerSecond);
    // The divisions drop the remainder: 59 s is "just now", 3599 s is "59m ago", 7200 s is "2h
    // ago" and 90000 s is "1d ago". Days are the largest unit, so 400 days reads "400d ago".
    if (seconds < 60)
        return u"just now"_s;
    if (seconds < 60 * 60)
        return QString::number(seconds / 60) + u"m ago"_s;
    if (seconds < 24 * 60 * 60)
        return QString::number(seconds / (60 * 60)) + u"h ago"_s;
    return QString::number(seconds / (24 * 60 * 60)) + u"d ago"_s;
}

QString syncRowSubtitle(const SyncStatus &status, qint64 nowMicros)
{
    switch (status.phase) {
    case SyncPhase::disabled:
    case SyncPhase::idle:
        // Both times are in microseconds and must come from the same clock. Without a finished
        // sync there is no time to show, so the row invites a click instead.
        if (status.lastSyncedMicros)
            return u"Last synced "_s + relativeTimeText(nowMicros - *status.lastSyncedMicros) + u"."_s;
        return u"Click to sync now."_s;
    case SyncPhase::syncing:
        return u"Syncing your notes across your devices\u2026"_s;
    case SyncPhase::offline:
        return u"Offline. Your changes will sync when you reconnect."_s;
    case SyncPhase::error:
        // The status's own message wins; a missing or empty one falls back to the general text so
        // that the row is not blank.
        if (status.message && !status.message->isEmpty())
            return *status.message;
        return u"Something went wrong. Click to try again."_s;
    }
    return {};
}

QString backupPhaseLabel(AudioBackupPhase phase)
{
    return phaseLabel(int(phase));
}

QString backupPhaseLabel(AttachmentBackupPhase phase)
{
    return phaseLabel(int(phase));
}

SettingsAccountActions SettingsAccountActions::of(ProviderContainer &container)
{
    // The functions keep this bare pointer, so the container must outlive each copy of the
    // actions.
    ProviderContainer *scope = &container;
    return {
        [scope]() -> QCoro::Task<void> {
            // The shared pointer keeps the controller alive across the wait. scope is read only
            // before the first co_await, because a lambda's captures live in the closure and not
            // in the coroutine's frame; the closure may be gone on resume.
            auto sync = scope->notifier(syncControllerProvider).shared_from_this();
            auto running = sync->syncNow();
            co_await running;
        },
        [scope]() -> QCoro::Task<bool> {
            auto sync = scope->notifier(syncControllerProvider).shared_from_this();
            auto checking = sync->isFullySynced();
            co_return co_await checking;
        },
        [scope]() -> QCoro::Task<void> {
            auto account = scope->notifier(accountControllerProvider).shared_from_this();
            auto signingOut = account->signOut();
            co_await signingOut;
        },
        [scope]() -> QCoro::Task<QString> {
            auto account = scope->notifier(accountControllerProvider).shared_from_this();
            auto making = account->regenerateRecoveryKey();
            co_return co_await making;
        },
    };
}

// The subtitle is computed from the default status so that it has a text before start. This reads
// m_sync, which therefore has to stay declared ahead of m_syncSubtitle.
SettingsAccountModel::SettingsAccountModel(QObject *parent)
    : QObject(parent)
    , m_syncSubtitle(syncRowSubtitle(m_sync, 0))
{
}

SettingsAccountModel::~SettingsAccountModel() = default;

void SettingsAccountModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void SettingsAccountModel::start(ProviderContainer &container)
{
    // A second call is ignored, so the watches and the timer are not set up twice.
    if (m_container)
        return;
    m_container = &container;
    // Actions given through setActions before start are kept. syncNow stands for the whole set: if
    // it is empty, all four functions are replaced.
    if (!m_actions.syncNow)
        m_actions = SettingsAccountActions::of(container);
    m_subscriptions.push_back(container.watch(accountControllerProvider, [this](const AccountState &account) {
        m_account = account;
        refresh();
    }));
    m_subscriptions.push_back(container.watch(syncControllerProvider, [this](const SyncStatus &status) {
        m_sync = status;
        refresh();
    }));
    m_subscriptions.push_back(container.watch(audioBackupControllerProvider, [this](const AudioBackupStatus &status) {
        m_recordings = status;
        refresh();
    }));
    m_subscriptions.push_back(
        container.watch(attachmentBackupControllerProvider, [this](const AttachmentBackupStatus &status) {
            m_images = status;
            refresh();
        }));
    m_tick = Timers::current().periodic(kTickInterval, this, [this] { refresh(); });
}

void SettingsAccountModel::refresh()
{
    // Only this text is stored, because it depends on the current time as well as on the status;
    // the other properties are worked out from the states when read. The signal goes out even when
    // no text changed.
    m_syncSubtitle = syncRowSubtitle(m_sync, Clock::current().nowMicros());
    Q_EMIT changed();
}

QString SettingsAccountModel::syncTitle() const
{
    return m_sync.phase == SyncPhase::syncing ? u"Syncing\u2026"_s : u"Sync now"_s;
}

void SettingsAccountModel::setUpSync()
{
    if (m_container)
        m_container->read(routerProvider)->push(u"/account"_s);
}

void SettingsAccountModel::syncNow()
{
    // Before start or setActions the function is empty, and calling an empty std::function throws.
    if (m_actions.syncNow)
        runDetached(m_actions.syncNow());
}

void SettingsAccountModel::changePassword()
{
    if (m_container)
        runDetached(openSettingsPane(*m_container, SettingsPane::changePassword, true, this));
}

void SettingsAccountModel::deleteAccount()
{
    if (m_container)
        m_container->read(routerProvider)->push(u"/account/delete"_s);
}

void SettingsAccountModel::regenerateRecoveryKey()
{
    runDetached(runRegenerate());
}

void SettingsAccountModel::signOut()
{
    runDetached(runSignOut());
}

QCoro::Task<void> SettingsAccountModel::runRegenerate()
{
    if (!m_container)
        co_return;
    const QPointer<SettingsAccountModel> self(this);
    ProviderContainer &container = *m_container;
    // A copy in the coroutine's frame, since m_actions is destroyed with the page while a call may
    // still be suspended.
    const SettingsAccountActions actions = m_actions;
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm(ConfirmPrompt{
        .message = u"Your current recovery key will stop working. You\u2019ll see the new key once \u2014 save it "
                   u"somewhere safe."_s,
        .confirmLabel = u"Generate"_s,
        .title = u"Generate a new recovery key?"_s,
        .destructive = false,
    });
    const std::optional<bool> answer = co_await asking;
    // An empty answer counts like a refusal: only an explicit yes goes on to invalidate the
    // current key.
    if (answer != true || !self)
        co_return;
    QString key;
    try {
        auto making = actions.regenerateRecoveryKey();
        key = co_await making;
    } catch (const SyncApiException &error) {
        // Status 0 is reported as a connection problem, any other status as a general failure.
        // Exceptions of other types are not caught here and leave through the task.
        if (self) {
            showOrvaneToast(error.status() == 0 ? u"Network error. Check your connection."_s
                                                : u"Couldn\u2019t generate a new key. Please try again."_s);
        }
        co_return;
    }
    if (!self)
        co_return;
    container.read(routerProvider)->push(u"/account/recovery-key?flow=regenerate"_s, key);
}

QCoro::Task<void> SettingsAccountModel::runSignOut()
{
    if (!m_container)
        co_return;
    const QPointer<SettingsAccountModel> self(this);
    ProviderContainer &container = *m_container;
    const SettingsAccountActions actions = m_actions;
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm(ConfirmPrompt{
        .message = u"This device stops syncing and its local notes are cleared from it. Your notes stay safe in your "
                   u"account\u2014sign back in anytime to restore them."_s,
        .confirmLabel = u"Sign out"_s,
        .title = u"Sign out of sync?"_s,
        .destructive = false,
    });
    const std::optional<bool> answer = co_await asking;
    if (answer != true || !self)
        co_return;
    // Comes after the first confirmation, so a cancelled sign-out costs no push attempt.
    auto checking = actions.isFullySynced();
    const bool synced = co_await checking;
    if (!self)
        co_return;
    // False also covers a failed attempt, so an offline device gets this second question even if
    // nothing was pending.
    if (!synced) {
        auto warning = prompts->confirm(ConfirmPrompt{
            .message = u"Some notes on this device haven\u2019t synced to your account yet. If you sign out now, "
                       u"they\u2019ll be permanently removed from this device and can\u2019t be restored. Sign out "
                       u"anyway?"_s,
            .confirmLabel = u"Sign out anyway"_s,
            .title = u"Notes not fully backed up"_s,
            .destructive = true,
        });
        const std::optional<bool> anyway = co_await warning;
        if (anyway != true || !self)
            co_return;
    }
    // Once started, the sign-out runs on even if the page closes; only the navigation and toast
    // depend on the page. If it throws, neither of them happens.
    auto signingOut = actions.signOut();
    co_await signingOut;
    if (!self)
        co_return;
    container.read(routerProvider)->go(u"/"_s);
    showOrvaneToast(u"Signed out successfully. Sign in anytime to restore your notes."_s);
}

} // namespace orvane
