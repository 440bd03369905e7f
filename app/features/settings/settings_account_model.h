#pragma once

// The account settings page (SettingsAccountScreen.qml). Signed out it offers "Set up sync";
// signed in it shows the address, the sync state with "Sync now", the two backups, and the ways
// to change the password, replace the recovery key, sign out and delete the account. The page
// keeps no state: it follows the account, sync and backup controllers, which do all the work.
//
//   SettingsAccountModel { id: vm }
//   SettingsActionRow { title: vm.syncTitle; subtitle: vm.syncSubtitle; onClicked: vm.syncNow() }
//   SettingsActionRow { title: "Sign out"; onClicked: vm.signOut() }
//
// Sign-out asks first, then checks that everything is pushed (one attempt) and warns again
// when not; a new recovery key is handed to the recovery-key page as the route's payload only,
// never logged or shown in a toast. A page that left the screen meanwhile navigates and toasts
// nothing.

#include "core/sync/account_state.h"
#include "core/sync/backup_status.h"
#include "core/sync/sync_status.h"
#include "platform/state/provider_container.h"
#include "platform/time/timers.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace orvane {

/// "just now", "5m ago", "3h ago" or "2d ago" for the time elapsed since an event.
QString relativeTimeText(qint64 elapsedMicros);

/// The subtitle of the sync row for `status` at `nowMicros`.
QString syncRowSubtitle(const SyncStatus &status, qint64 nowMicros);

/// The label of a backup phase.
QString backupPhaseLabel(AudioBackupPhase phase);
QString backupPhaseLabel(AttachmentBackupPhase phase);

/// What the page's actions call; by default the account and sync controllers of the container.
struct SettingsAccountActions {
    std::function<QCoro::Task<void>()> syncNow;
    /// One push attempt; false when it fails or sync is not running.
    std::function<QCoro::Task<bool>()> isFullySynced;
    std::function<QCoro::Task<void>()> signOut;
    /// The new key's text.
    std::function<QCoro::Task<QString>()> regenerateRecoveryKey;

    /// The controllers of `container`.
    static SettingsAccountActions of(ProviderContainer &container);
};

class SettingsAccountModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The signed-in form shows (a state still being read counts as signed out).
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    /// The account's address; empty when none.
    Q_PROPERTY(QString email READ email NOTIFY changed)
    /// "Syncing…" while a pass runs, else "Sync now".
    Q_PROPERTY(QString syncTitle READ syncTitle NOTIFY changed)
    Q_PROPERTY(QString syncSubtitle READ syncSubtitle NOTIFY changed)
    /// The sync row's title takes the accent (sync failed).
    Q_PROPERTY(bool syncAccent READ syncAccent NOTIFY changed)
    /// The recording backup's label.
    Q_PROPERTY(QString recordingsLabel READ recordingsLabel NOTIFY changed)
    /// The image backup's label.
    Q_PROPERTY(QString imagesLabel READ imagesLabel NOTIFY changed)

public:
    explicit SettingsAccountModel(QObject *parent = nullptr);
    ~SettingsAccountModel() override;

    /// Follows the account, sync and backups of `container`, which must outlive this.
    void start(ProviderContainer &container);
    /// Replaces what the actions call (tests).
    void setActions(SettingsAccountActions actions) { m_actions = std::move(actions); }

    bool signedIn() const { return m_account.isSignedIn(); }
    QString email() const { return m_account.email.value_or(QString()); }
    QString syncTitle() const;
    QString syncSubtitle() const { return m_syncSubtitle; }
    bool syncAccent() const { return m_sync.phase == SyncPhase::error; }
    QString recordingsLabel() const { return backupPhaseLabel(m_recordings.phase); }
    QString imagesLabel() const { return backupPhaseLabel(m_images.phase); }

    /// "Set up sync": the sign-in page.
    Q_INVOKABLE void setUpSync();
    /// The sync row: a pass now (or one more after the running one).
    Q_INVOKABLE void syncNow();
    /// "Change password": the change-password page over this one.
    Q_INVOKABLE void changePassword();
    /// "Recovery key": asks, makes a new key and shows it on the recovery-key page.
    Q_INVOKABLE void regenerateRecoveryKey();
    /// "Sign out": asks (twice when something is not synced) and signs out.
    Q_INVOKABLE void signOut();
    /// "Delete account": the deletion page.
    Q_INVOKABLE void deleteAccount();

    /// regenerateRecoveryKey, awaitable.
    QCoro::Task<void> runRegenerate();
    /// signOut, awaitable.
    QCoro::Task<void> runSignOut();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    void refresh();

    ProviderContainer *m_container = nullptr;
    SettingsAccountActions m_actions;
    AccountState m_account;
    SyncStatus m_sync;
    AudioBackupStatus m_recordings;
    AttachmentBackupStatus m_images;
    QString m_syncSubtitle;
    TimerHandle m_tick;
    std::vector<Subscription> m_subscriptions;
};

} // namespace orvane
