#pragma once

// Runs sync passes while an account is signed in, for the whole run: when sync becomes
// available, 3 s after the last change of the note store, whenever the app becomes active again,
// when the user asks, and on a retry timer after transient failures. One pass runs at a time;
// requests during a pass fold into exactly one more. While the first-sync merge choice is
// pending no pass runs; resolveMerge applies the answer.
//
//   auto &sync = container.notifier(syncControllerProvider);
//   co_await sync.syncNow();                       // or a rerun when a pass is running
//   const SyncStatus status = container.read(syncControllerProvider);
//
// Failures: a service answer of status 0 (offline) or 500 and above is retried after 10, 30, 60
// and then every 120 s until a pass succeeds; other statuses, changes that cannot be read and any
// other failure are shown and wait for the next trigger. The status never carries a token or key.
// The time of the last successful pass survives a sign-out but not the run.

#include "core/sync/merge_strategy.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_status.h"
#include "platform/state/provider_container.h"
#include "platform/time/timers.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace orvane {

class NoteRepository;
class Preferences;

class SyncController : public Notifier<SyncStatus>, public std::enable_shared_from_this<SyncController>
{
public:
    /// Quiet time after the last store change before a pass runs.
    static constexpr std::chrono::milliseconds kDebounce{3000};
    /// The wait before retry number `attempt` (0-based): 10, 30, 60, then 120 s.
    static std::chrono::milliseconds retryDelay(int attempt);

    /// Shown for a 401 answer.
    static QString sessionExpiredMessage();
    /// Shown for a 426 answer.
    static QString outdatedMessage();
    /// Shown when a pulled change cannot be opened or merged.
    static QString poisonMessage();
    /// The text an unexpected failure shows: its message, else its type name.
    static QString failureText(const std::exception_ptr &failure);

    /// A controller whose services `serviceFactory` builds (SyncService::create when empty).
    explicit SyncController(SyncServiceFactory serviceFactory = {});
    ~SyncController() override;

    /// Follows the account: disabled unless signed in; when signed in, idle and a bootstrap
    /// (service, triggers, first pass) starts right after.
    SyncStatus build(Ref &ref) override;

    /// Runs a pass now, or asks for one more when a pass is running. Does nothing without a
    /// service or while the merge choice is pending; signed out, it stops sync.
    QCoro::Task<void> syncNow();
    /// Applies the first-sync merge choice, completes the first sync, pushes, then runs a pass.
    QCoro::Task<void> resolveMerge(MergeStrategy strategy);
    /// Ends sync at once (timers, triggers, the service) and publishes disabled.
    void stop();
    /// Pushes everything unsent; true when that succeeded, false when it failed or sync is not
    /// running.
    QCoro::Task<bool> isFullySynced();
    /// The app became active again.
    void resumed();

    /// One pass over `service`: a later pass once the first sync is done, else the first sync,
    /// which may stop for the merge choice. Positive when the local store changed.
    QCoro::Task<int> _runSync(std::shared_ptr<SyncService> service);

    /// Whether a service is running (for tests and the settings page's checks).
    bool hasService() const { return m_service != nullptr; }
    /// Whether the first-sync merge choice is pending.
    bool mergePending() const { return m_mergePending; }

private:
    QCoro::Task<void> _bootstrap(quint64 generation);
    void _teardown();
    void _debounce();
    void _scheduleRetry();
    void _requestMerge(const QStringList &localIds);
    void _refreshNotes();
    void _startVacuum(const std::shared_ptr<SyncService> &service);
    QCoro::Task<void> _vacuumThenSnapshot(std::shared_ptr<SyncService> service, std::shared_ptr<NoteRepository> repo,
                                          std::shared_ptr<Preferences> preferences, qint64 pushedThroughMicros);
    QCoro::Task<void> _applyMerge(std::shared_ptr<SyncService> service, MergeStrategy strategy, QStringList localIds);
    SyncStatus _status(SyncPhase phase, std::optional<QString> message = std::nullopt, bool firstRun = false) const;

    SyncServiceFactory m_factory;
    std::shared_ptr<SyncService> m_service;
    std::shared_ptr<NoteRepository> m_repo;
    std::shared_ptr<Preferences> m_preferences;
    TimerHandle m_debounceTimer;
    TimerHandle m_retryTimer;
    Subscription m_tablesChanged;
    QMetaObject::Connection m_lifecycle;
    std::optional<qint64> m_lastSyncedMicros;
    bool m_running = false;
    bool m_rerun = false;
    int m_retryAttempt = 0;
    quint64 m_generation = 0;
    bool m_mergePending = false;
    std::optional<QStringList> m_pendingLocalIds;
    bool m_wasAvailable = false;
    bool m_hadPass = false;
};

/// The sync controller, for the whole run (the application root keeps it alive).
inline const auto syncControllerProvider = NotifierProvider<SyncController>(QStringLiteral("syncController"));

} // namespace orvane
