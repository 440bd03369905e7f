#pragma once

// Backs up kept recordings in the background while an account is signed in, for the whole run:
// at sign-in, 5 s after the last change of the note store, when the app becomes active again,
// when connectivity becomes usable and on retry. One pass runs at a time; requests during a pass
// fold into one more. It also deletes the backups of notes deleted for good, restores a backup
// when a screen needs the recording, and deletes a backup on request.
//
//   auto &backup = container.notifier(audioBackupControllerProvider);
//   const std::optional<QString> path = co_await backup.downloadFor(note);
//   const AudioBackupStatus status = container.read(audioBackupControllerProvider);
//
// Outcomes: a recording over the limit, or refused with 413, is skipped; a full storage (429)
// pauses uploads (store changes start no pass) until retry, a return to the app or a usable
// connectivity change; a transport failure ends the pass as waitingForNetwork when the gate now
// refuses, else error. Nothing is retried on a timer. Each service it builds carries a liveness
// check bound to the controller's generation, which every rebuild and teardown increases.

#include "core/sync/audio_backup_service.h"
#include "core/sync/backup_network.h"
#include "core/sync/backup_status.h"
#include "platform/state/provider_container.h"
#include "platform/time/timers.h"

#include <QCoroTask>
#include <QMetaObject>

#include <chrono>
#include <memory>
#include <optional>

namespace orvane {

class ConnectivitySource;
class NoteRepository;

/// Why the note's recording has no backup, for a note that has none, while backup runs and
/// keeping recordings is on: fileTooLarge above the per-file limit, else storageFull while the
/// phase is overCap, else none.
std::optional<AudioBackupSkipReason> audioBackupSkipReason(AudioBackupPhase phase, qint64 recordingBytes);

class AudioBackupController : public Notifier<AudioBackupStatus>,
                              public std::enable_shared_from_this<AudioBackupController>
{
public:
    /// Quiet time after the last store change before a pass runs.
    static constexpr std::chrono::milliseconds kDebounce{5000};
    /// Recordings larger than this are never uploaded.
    static constexpr qint64 kMaxFileBytes = AudioBackupService::kMaxFileBytes;

    AudioBackupController() = default;
    ~AudioBackupController() override;

    /// Follows the account: disabled unless signed in; when signed in, idle and a bootstrap
    /// (service, triggers, orphan reconcile, first pass) starts right after.
    AudioBackupStatus build(Ref &ref) override;

    /// Ends recording backup at once (timers, triggers, the service) and publishes disabled.
    void stop();
    /// Clears the storage-full pause and runs a pass.
    QCoro::Task<void> retry();
    /// Deletes the service's copy of a recording; false without a service or on any failure.
    QCoro::Task<bool> deleteBackup(QString backupId);
    /// Restores the note's backup into the restore cache and answers its path (a stale copy of
    /// the same backup under the default extension is removed); none without a service or
    /// without a backup id. Restore failures are raised.
    QCoro::Task<std::optional<QString>> downloadFor(Note note);
    /// The app became active again: the pause is cleared, a pass runs and orphans are reconciled.
    void resumed();

    /// One pass (or a rerun request while one runs).
    QCoro::Task<void> _run();
    /// Deletes the backups of notes that are tombstoned here; failures end it silently.
    QCoro::Task<void> _reconcileOrphans();

    /// Whether a service is running.
    bool hasService() const { return m_service != nullptr; }
    /// Whether uploads are paused for a full storage.
    bool paused() const { return m_paused; }

private:
    QCoro::Task<void> _bootstrap(quint64 generation);
    void _teardown();
    void _debounce();
    void _connectivityChanged(const QList<ConnectivityResult> &results);
    QCoro::Task<bool> _gateAllows(bool overCellular);
    bool _signedIn();
    void _publish(const std::shared_ptr<AudioBackupService> &service, AudioBackupPhase phase);
    void _refreshNotes();

    std::shared_ptr<AudioBackupService> m_service;
    std::shared_ptr<NoteRepository> m_repo;
    std::shared_ptr<ConnectivitySource> m_connectivity;
    TimerHandle m_debounceTimer;
    Subscription m_tablesChanged;
    Subscription m_connectivityChanges;
    QMetaObject::Connection m_lifecycle;
    bool m_running = false;
    bool m_rerun = false;
    bool m_paused = false;
    quint64 m_generation = 0;
};

/// The recording backup, for the whole run (the application root keeps it alive).
inline const auto audioBackupControllerProvider
    = NotifierProvider<AudioBackupController>(QStringLiteral("audioBackupController"));

} // namespace orvane
