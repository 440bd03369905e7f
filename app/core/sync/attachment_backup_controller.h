#pragma once

// Backs up image attachments in the background while an account is signed in, for the whole
// run, and lends the account's copies to the rest of the app: while it runs, attachmentFetcher
// fetches an image that is not on this device (a miss is not asked again for 60 s per id). It
// deletes the service's copies of images the store reclaimed or that no note references any
// more, and uploads again images whose copy went missing.
//
//   auto &backup = container.notifier(attachmentBackupControllerProvider);
//   co_await backup.retry();
//   const AttachmentBackupStatus status = container.read(attachmentBackupControllerProvider);
//
// Passes run at sign-in, 5 s after the last store change (not while paused), on a return to the
// app, when connectivity becomes usable, after a reconcile that re-armed images, and after
// deletions that freed storage while paused. A full storage (429) pauses uploads and shows a toast
// once per run.

#include "core/sync/attachment_backup_service.h"
#include "core/sync/backup_network.h"
#include "core/sync/backup_status.h"
#include "platform/state/provider_container.h"
#include "platform/time/timers.h"

#include <QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace orvane {

class ConnectivitySource;
class NoteRepository;

class AttachmentBackupController : public Notifier<AttachmentBackupStatus>,
                                   public std::enable_shared_from_this<AttachmentBackupController>
{
public:
    /// Quiet time after the last store change before a pass runs.
    static constexpr std::chrono::milliseconds kDebounce{5000};
    /// How long a failed fetch keeps an id from being asked again.
    static constexpr qint64 kMissMemoryMs = 60000;
    /// Shown the first time in a run that the storage is full.
    static QString storageFullMessage();

    AttachmentBackupController() = default;
    ~AttachmentBackupController() override;

    /// Follows the account: disabled unless signed in; when signed in, idle and a bootstrap
    /// (service, fetch hook, triggers, reconcile, first pass) starts right after.
    AttachmentBackupStatus build(Ref &ref) override;

    /// Ends image backup at once (timers, triggers, the fetch hook, the service) and publishes
    /// disabled.
    void stop();
    /// Clears the storage-full pause and runs a pass.
    QCoro::Task<void> retry();
    /// The app became active again: the pause and the miss memory are cleared, a pass runs and
    /// copies are reconciled.
    void resumed();

    /// One pass (or a rerun request while one runs).
    QCoro::Task<void> _run();
    /// The installed fetch hook's work: a remembered miss answers none without a request.
    QCoro::Task<std::optional<QByteArray>> _fetch(QString id, QString ext);
    /// Deletes the service's copies of reclaimed images; retries the pass when one deletion
    /// succeeded while paused.
    QCoro::Task<void> _reclaimed(QStringList ids);
    /// Reconciles the service's copies with the store; failures are ignored.
    QCoro::Task<void> _reconcile();

    /// Whether a service is running.
    bool hasService() const { return m_service != nullptr; }
    /// Whether uploads are paused for a full storage.
    bool paused() const { return m_paused; }
    /// How many ids the miss memory holds.
    qsizetype rememberedMisses() const { return m_misses.size(); }

private:
    QCoro::Task<void> _bootstrap(quint64 generation);
    void _teardown();
    void _debounce();
    void _connectivityChanged(const QList<ConnectivityResult> &results);
    QCoro::Task<bool> _gateAllows(bool overCellular);
    bool _signedIn();
    void _publish(const std::shared_ptr<AttachmentBackupService> &service, AttachmentBackupPhase phase);

    std::shared_ptr<AttachmentBackupService> m_service;
    std::shared_ptr<NoteRepository> m_repo;
    std::shared_ptr<ConnectivitySource> m_connectivity;
    TimerHandle m_debounceTimer;
    Subscription m_tablesChanged;
    Subscription m_reclaimedChanges;
    Subscription m_connectivityChanges;
    QMetaObject::Connection m_lifecycle;
    /// Attachment id → epoch ms before which it is not fetched again.
    QHash<QString, qint64> m_misses;
    bool m_running = false;
    bool m_rerun = false;
    bool m_paused = false;
    bool m_toastShown = false;
    quint64 m_generation = 0;
};

/// The image backup, for the whole run (the application root keeps it alive).
inline const auto attachmentBackupControllerProvider
    = NotifierProvider<AttachmentBackupController>(QStringLiteral("attachmentBackupController"));

} // namespace orvane
