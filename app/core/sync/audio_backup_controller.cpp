// The recording backup's life with the account: build, bootstrap, triggers, the pass loop and its
// outcomes, restores, deletions, orphan reconcile and teardown.

#include "core/sync/audio_backup_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/event_log.h"
#include "core/app/run_detached.h"
#include "core/data/crdt_db.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note.h"
#include "core/data/orvane_database.h"
#include "core/sync/account_controller.h"
#include "core/sync/account_service_url_provider.h"
#include "core/sync/audio_backup_paths.h"
#include "core/sync/backup_token_source.h"
#include "core/sync/connectivity_source.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/async/event_loop_turn.h"
#include "platform/errors/error_description.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <exception>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Developer-console lines of the passes; the event log gets only the "audio-backup.phase" events.
Q_LOGGING_CATEGORY(lcAudioBackup, "orvane.audio-backup")

void print(const QString &line)
{
    qCInfo(lcAudioBackup).noquote() << line;
}

QString failureText(const std::exception_ptr &failure)
{
    const QString message = errorMessage(failure);
    return message.isEmpty() ? errorTypeName(failure) : message;
}

} // namespace

// The size test comes before the phase test, so an oversized recording is reported as fileTooLarge
// even while storage is full: freeing space would not get it uploaded. A recording of exactly
// kMaxFileBytes passes, as it does in backupNote.
std::optional<AudioBackupSkipReason> audioBackupSkipReason(AudioBackupPhase phase, qint64 recordingBytes)
{
    if (phase == AudioBackupPhase::disabled)
        return std::nullopt;
    if (recordingBytes > AudioBackupService::kMaxFileBytes)
        return AudioBackupSkipReason::fileTooLarge;
    if (phase == AudioBackupPhase::overCap)
        return AudioBackupSkipReason::storageFull;
    return std::nullopt;
}

AudioBackupController::~AudioBackupController()
{
    // The connection's context object is the application, not this controller, so it would outlast
    // the controller unless it is cut here.
    QObject::disconnect(m_lifecycle);
}

AudioBackupStatus AudioBackupController::build(Ref &ref)
{
    // Each build takes a new number and _teardown raises it too. If build takes 1 and a teardown
    // makes it 2, the next build takes 3, and a bootstrap still holding 1 stops at its next check.
    const quint64 generation = ++m_generation;
    std::weak_ptr<AudioBackupController> weak = weak_from_this();
    ref.onDispose([weak] {
        if (auto self = weak.lock())
            self->_teardown();
    });
    const bool signedIn
        = ref.watch(accountControllerProvider, [](const AccountState &state) { return state.isSignedIn(); });
    if (!signedIn)
        return AudioBackupStatus{AudioBackupPhase::disabled};
    runDetached(_bootstrap(generation));
    return AudioBackupStatus{AudioBackupPhase::idle};
}

QCoro::Task<void> AudioBackupController::_bootstrap(quint64 generation)
{
    // A member coroutine keeps only a raw this, so the local shared_ptr holds the controller alive
    // across each co_await. The other coroutines here do the same.
    const auto self = shared_from_this();
    // Never inside build: the idle state is published first, and the steps below read other
    // providers.
    auto turning = nextEventLoopTurn();
    co_await turning;
    // A sign-out or rebuild may have come during the wait, and ref() and the members then belong
    // to another session or to none. The same check follows the wait for the repository.
    if (!mounted() || generation != m_generation)
        co_return;
    auto &account = ref().notifier(accountControllerProvider);
    const std::optional<QByteArray> dek = account.dataKey();
    if (!dek || !account.accessToken())
        co_return;
    // Starts reading the stored capture settings, which every pass consults.
    ref().read(captureSettingsProvider);

    auto opening = ref().readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repo = co_await opening;
    if (!mounted() || generation != m_generation)
        co_return;

    std::weak_ptr<AudioBackupController> weak = self;
    // Weak, because the controller owns the service and the service owns this callback: a strong
    // pointer would make a cycle that keeps both alive.
    auto isCurrent = [weak, generation] {
        const auto owner = weak.lock();
        return owner && owner->m_generation == generation;
    };
    m_service = std::make_shared<AudioBackupService>(*dek, std::move(isCurrent), repo,
                                                     freshTokenSource(account.weak_from_this()),
                                                     std::make_shared<SyncApi>(ref().read(accountServiceUrlProvider)));
    m_repo = repo;
    m_connectivity = ref().read(connectivityProvider);

    // qGuiApp is null while no application object exists; the resume trigger is then left out and
    // the other triggers still work.
    if (auto *app = qGuiApp) {
        m_lifecycle = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                       [weak](Qt::ApplicationState state) {
                                           if (state != Qt::ApplicationActive)
                                               return;
                                           if (auto owner = weak.lock())
                                               owner->resumed();
                                       });
    }
    m_tablesChanged = repo->database().crdt().onTablesChanged().listen([weak](const TablesChangedEvent &) {
        if (auto owner = weak.lock())
            owner->_debounce();
    });
    m_connectivityChanges = m_connectivity->changes().listen([weak](const QList<ConnectivityResult> &results) {
        if (auto owner = weak.lock())
            owner->_connectivityChanged(results);
    });

    runDetached(_reconcileOrphans());
    auto passing = _run();
    co_await passing;
}

void AudioBackupController::resumed()
{
    // Cleared before _run: if a pass is already under way, the call only requests a rerun, and the
    // loop drops that rerun while m_paused is set.
    m_paused = false;
    runDetached(_run());
    runDetached(_reconcileOrphans());
}

void AudioBackupController::_connectivityChanged(const QList<ConnectivityResult> &results)
{
    if (!mounted() || !m_service)
        return;
    const bool overCellular = ref().read(captureSettingsProvider).audioBackupOverCellular;
    if (!backupConnectivityAllows(results, overCellular))
        return;
    m_paused = false;
    runDetached(_run());
}

void AudioBackupController::_debounce()
{
    // While storage is full, a pass after each edit would most likely meet the same refusal.
    if (m_paused)
        return;
    std::weak_ptr<AudioBackupController> weak = weak_from_this();
    m_debounceTimer = Timers::current().singleShot(kDebounce, nullptr, [weak] {
        if (auto self = weak.lock()) {
            self->m_debounceTimer = {};
            runDetached(self->_run());
        }
    });
}

QCoro::Task<void> AudioBackupController::retry()
{
    const auto self = shared_from_this();
    m_paused = false;
    // Waits for the pass, unlike resumed. When one is already running, _run returns right after
    // noting the rerun, so the caller may continue before that rerun has ended.
    auto passing = _run();
    co_await passing;
}

bool AudioBackupController::_signedIn()
{
    return mounted() && ref().read(accountControllerProvider).isSignedIn();
}

QCoro::Task<bool> AudioBackupController::_gateAllows(bool overCellular)
{
    const auto self = shared_from_this();
    // The local copy keeps the source alive during the query, since _teardown resets the member.
    // Without a source an empty query is handed over and backupNetworkAllowed decides.
    const std::shared_ptr<ConnectivitySource> source = m_connectivity;
    auto asking = backupNetworkAllowed(overCellular, source ? source->query() : ConnectivityQuery{});
    const bool allowed = co_await asking;
    co_return allowed;
}

// The caller passes the service its pass began with. After a new sign-in m_service is another
// instance, so a late pass cannot overwrite the new session's phase.
void AudioBackupController::_publish(const std::shared_ptr<AudioBackupService> &service, AudioBackupPhase phase)
{
    // A teardown during the pass dropped the service: its outcome is no longer news.
    if (mounted() && m_service == service)
        setState(AudioBackupStatus{phase});
}

void AudioBackupController::_refreshNotes()
{
    if (mounted())
        refreshNotesRef(ref());
}

QCoro::Task<void> AudioBackupController::_run()
{
    const auto self = shared_from_this();
    if (!m_service)
        co_return;
    // Requests during a pass set the same flag: three of them ask for one further pass, not three.
    if (m_running) {
        m_rerun = true;
        co_return;
    }
    m_running = true;
    try {
        do {
            // Cleared at the start of the round, so a request arriving during this round's uploads
            // is still seen by the loop condition.
            m_rerun = false;
            const std::shared_ptr<AudioBackupService> service = m_service;
            if (!service || !mounted())
                break;
            const CaptureSettings settings = ref().read(captureSettingsProvider);
            if (!settings.keepSourceAudio) {
                print(u"[audio-backup] idle: keepSourceAudio is off"_s);
                _publish(service, AudioBackupPhase::idle);
                break;
            }
            auto gating = _gateAllows(settings.audioBackupOverCellular);
            const bool allowed = co_await gating;
            // A teardown also empties m_repo, so without this check the backlog query below would
            // go through a null pointer.
            if (m_service != service)
                break;
            if (!allowed) {
                print(u"[audio-backup] waiting: connectivity gate blocked upload"_s);
                _publish(service, AudioBackupPhase::waitingForNetwork);
                break;
            }
            auto listing = m_repo->notesNeedingAudioBackup();
            const QList<Note> backlog = co_await listing;
            if (m_service != service)
                break;
            print(u"[audio-backup] backlog: %1 note(s) need backup"_s.arg(backlog.size()));
            if (backlog.isEmpty()) {
                _publish(service, AudioBackupPhase::idle);
                break;
            }

            _publish(service, AudioBackupPhase::working);
            int uploaded = 0;
            bool stopped = false;
            for (const Note &note : backlog) {
                // Tested before each note, since the previous upload may have outlived the
                // session. The printed text is the same when the service was replaced.
                if (!_signedIn() || m_service != service) {
                    print(u"[audio-backup] stop: signedIn=false"_s);
                    stopped = true;
                    break;
                }
                // C++ allows no co_await inside a catch handler, and the status 0 case has to ask
                // the gate again, so the exception is copied out and handled after the try.
                std::optional<SyncApiException> refused;
                try {
                    auto backingUp = service->backupNote(note);
                    const bool done = co_await backingUp;
                    if (done)
                        ++uploaded;
                    continue;
                } catch (const SyncApiException &failure) {
                    refused = failure;
                } catch (...) {
                    // A failure of another kind, such as a file that cannot be created, is treated
                    // as this one note's problem, so the pass moves on. The console gets the note
                    // id and message, the event log only the type name.
                    const std::exception_ptr failure = std::current_exception();
                    print(u"[audio-backup] skipped note %1: %2"_s.arg(note.id, failureText(failure)));
                    EventLog::log(u"audio-backup.phase"_s, u"skipped-note "_s + errorTypeName(failure));
                    continue;
                }
                print(u"[audio-backup] upload error %1: %2"_s.arg(refused->status()).arg(refused->error()));
                EventLog::log(u"audio-backup.phase"_s,
                              u"upload-error %1 %2"_s.arg(refused->status()).arg(refused->error()));
                // This refusal concerns one recording: stopped stays false, so the pass can still
                // end as idle.
                if (refused->status() == 413)
                    continue;
                // Later notes are not tried, and stopped keeps the idle at the end of the round
                // from replacing the phase published below.
                stopped = true;
                if (refused->status() == 429) {
                    // Also ends the outer loop, even when a rerun was requested.
                    m_paused = true;
                    _publish(service, AudioBackupPhase::overCap);
                } else if (refused->status() == 0) {
                    // The gate was open when the round began; asking again tells a lost network
                    // from a service that cannot be reached. If a teardown comes during this wait,
                    // _publish drops the outcome.
                    auto asking = _gateAllows(settings.audioBackupOverCellular);
                    const bool stillAllowed = co_await asking;
                    _publish(service, stillAllowed ? AudioBackupPhase::error : AudioBackupPhase::waitingForNetwork);
                } else {
                    _publish(service, AudioBackupPhase::error);
                }
                break;
            }
            print(u"[audio-backup] pass done: uploaded %1 note(s)"_s.arg(uploaded));
            if (uploaded > 0)
                _refreshNotes();
            if (!stopped)
                _publish(service, AudioBackupPhase::idle);
        } while (m_rerun && !m_paused);
    } catch (...) {
        // Without this reset, a throw from the backlog query, say, would leave the flag set, and
        // later calls would only request reruns that no pass picks up.
        m_running = false;
        throw;
    }
    m_running = false;
}

QCoro::Task<void> AudioBackupController::_reconcileOrphans()
{
    const auto self = shared_from_this();
    // A teardown empties the members, while these references stay usable until the check at the
    // top of the loop ends the work.
    const std::shared_ptr<AudioBackupService> service = m_service;
    const std::shared_ptr<NoteRepository> repo = m_repo;
    if (!service || !repo)
        co_return;
    QList<BackupItem> items;
    try {
        auto listing = service->list();
        items = co_await listing;
    } catch (...) {
        co_return;
    }
    for (const BackupItem &item : items) {
        if (m_service != service)
            co_return;
        try {
            auto checking = repo->isNoteTombstoned(item.noteId);
            const bool tombstoned = co_await checking;
            // Only a tombstone allows deletion. The note is looked up by noteId, but the copy is
            // deleted by its own id.
            if (!tombstoned)
                continue;
            auto removing = service->remove(item.id);
            co_await removing;
        } catch (...) {
            // Tried again at the next reconcile.
        }
    }
}

QCoro::Task<std::optional<QString>> AudioBackupController::downloadFor(Note note)
{
    const auto self = shared_from_this();
    const std::shared_ptr<AudioBackupService> service = m_service;
    if (!service || !note.audioBackupId)
        co_return std::nullopt;
    auto naming = audioBackupCachePath(*note.audioBackupId, note.audioPath);
    const QString target = co_await naming;
    auto restoring = service->restore(note, target);
    co_await restoring;
    auto namingDefault = audioBackupCachePath(*note.audioBackupId);
    const QString stale = co_await namingDefault;
    // Reached only after a successful restore, so a failure leaves the older copy in place. Backup
    // b1 of "talk.wav" goes to b1.wav and a leftover b1.m4a is deleted; for "talk.m4a" both names
    // agree and the fresh file must stay.
    if (stale != target && QFileInfo::exists(stale))
        QFile::remove(stale);
    co_return target;
}

QCoro::Task<bool> AudioBackupController::deleteBackup(QString backupId)
{
    const auto self = shared_from_this();
    const std::shared_ptr<AudioBackupService> service = m_service;
    if (!service)
        co_return false;
    // Removes only the service's copy: neither the note's record nor a restored file in the cache
    // is touched here.
    try {
        auto removing = service->remove(backupId);
        co_await removing;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

void AudioBackupController::stop()
{
    // Teardown goes first: with m_service empty, a pass still waiting cannot publish over the
    // disabled state set next.
    _teardown();
    setState(AudioBackupStatus{AudioBackupPhase::disabled});
}

void AudioBackupController::_teardown()
{
    // The service's liveness check turns false: its work in flight ends at its next check.
    ++m_generation;
    m_debounceTimer.cancel();
    m_tablesChanged.cancel();
    m_connectivityChanges.cancel();
    QObject::disconnect(m_lifecycle);
    m_lifecycle = {};
    // Work in flight holds its own reference, so the service object lives until that work returns.
    m_service.reset();
    m_repo.reset();
    m_connectivity.reset();
    m_running = false;
    m_rerun = false;
    m_paused = false;
}

} // namespace orvane
