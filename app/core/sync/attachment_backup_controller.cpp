// The image backup's life with the account: build, bootstrap, the fetch hook, triggers, the pass
// loop and its outcomes, reclaimed deletions, reconcile and teardown.

#include "core/sync/attachment_backup_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/event_log.h"
#include "core/app/run_detached.h"
#include "core/data/attachments/attachment_fetcher.h"
#include "core/data/crdt_db.h"
#include "core/data/note_repository_provider.h"
#include "core/data/orvane_database.h"
#include "core/sync/account_controller.h"
#include "core/sync/account_service_url_provider.h"
#include "core/sync/backup_token_source.h"
#include "core/sync/connectivity_source.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/widgets/toast_service.h"
#include "platform/async/event_loop_turn.h"
#include "platform/errors/error_description.h"
#include "platform/time/clock.h"

#include <QGuiApplication>

#include <exception>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// The hook holds the controller weakly: a fetch after the controller has gone finds nothing.
QCoro::Task<std::optional<QByteArray>> fetchThrough(std::weak_ptr<AttachmentBackupController> weak, QString id,
                                                    QString ext)
{
    // The strong reference stays in the coroutine frame until the fetch has answered, so the
    // controller cannot be destroyed while its _fetch is suspended.
    const auto controller = weak.lock();
    if (!controller)
        co_return std::nullopt;
    auto fetching = controller->_fetch(id, ext);
    const std::optional<QByteArray> bytes = co_await fetching;
    co_return bytes;
}

} // namespace

QString AttachmentBackupController::storageFullMessage()
{
    return u"Image backup paused: storage limit reached."_s;
}

AttachmentBackupController::~AttachmentBackupController()
{
    // The connection's context object is the application, not this controller, so it does not end
    // by itself when the controller goes.
    QObject::disconnect(m_lifecycle);
}

// Each build takes a new generation, which makes a bootstrap still pending from an earlier build
// give up at its next check. The dispose hook holds the controller weakly and so does not keep it
// alive.
AttachmentBackupStatus AttachmentBackupController::build(Ref &ref)
{
    const quint64 generation = ++m_generation;
    std::weak_ptr<AttachmentBackupController> weak = weak_from_this();
    ref.onDispose([weak] {
        if (auto self = weak.lock())
            self->_teardown();
    });
    const bool signedIn
        = ref.watch(accountControllerProvider, [](const AccountState &state) { return state.isSignedIn(); });
    if (!signedIn)
        return AttachmentBackupStatus{AttachmentBackupPhase::disabled};
    runDetached(_bootstrap(generation));
    return AttachmentBackupStatus{AttachmentBackupPhase::idle};
}

QCoro::Task<void> AttachmentBackupController::_bootstrap(quint64 generation)
{
    const auto self = shared_from_this();
    // build() starts this coroutine before it has returned its status. Waiting one turn puts
    // everything below, including the first published phase, after that return.
    auto turning = nextEventLoopTurn();
    co_await turning;
    // A sign-out, stop() or a new build during the wait has moved m_generation on. The test is
    // repeated after the repository has opened, because each suspension gives them another chance.
    if (!mounted() || generation != m_generation)
        co_return;
    auto &account = ref().notifier(accountControllerProvider);
    const std::optional<QByteArray> dek = account.dataKey();
    if (!dek || !account.accessToken())
        co_return;
    ref().read(captureSettingsProvider);

    auto opening = ref().readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repo = co_await opening;
    if (!mounted() || generation != m_generation)
        co_return;

    std::weak_ptr<AttachmentBackupController> weak = self;
    // The service asks this around its slow steps. Bootstrapped as generation 3, it answers true
    // until a teardown makes the counter 4; a backup still in flight then sees false and leaves
    // its row unmarked.
    auto isCurrent = [weak, generation] {
        const auto owner = weak.lock();
        return owner && owner->m_generation == generation;
    };
    // Set before the hook and the triggers below are installed: _fetch, _run, _reclaimed and
    // _reconcile all return at once while there is no service.
    m_service = std::make_shared<AttachmentBackupService>(
        *dek, std::move(isCurrent), repo, freshTokenSource(account.weak_from_this()),
        std::make_shared<SyncApi>(ref().read(accountServiceUrlProvider)));
    m_repo = repo;
    m_connectivity = ref().read(connectivityProvider);

    attachmentFetcher() = [weak](QString id, QString ext) { return fetchThrough(weak, id, ext); };
    // Without an application object there is no state to follow; the backup then runs without the
    // resume trigger.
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
    m_reclaimedChanges = repo->attachmentsReclaimed().listen([weak](const QStringList &ids) {
        if (auto owner = weak.lock())
            runDetached(owner->_reclaimed(ids));
    });
    m_connectivityChanges = m_connectivity->changes().listen([weak](const QList<ConnectivityResult> &results) {
        if (auto owner = weak.lock())
            owner->_connectivityChanged(results);
    });

    // The reconcile runs beside the first pass instead of before it. If it re-arms images while
    // that pass is still uploading, its call to _run becomes a rerun request and they are picked
    // up in the next round.
    runDetached(_reconcile());
    auto passing = _run();
    co_await passing;
}

void AttachmentBackupController::resumed()
{
    // Lifting the pause is a probe: if the storage is still full, the first upload answered with
    // 429 pauses again, and m_toastShown keeps the toast from appearing a second time.
    m_paused = false;
    m_misses.clear();
    runDetached(_run());
    runDetached(_reconcile());
}

void AttachmentBackupController::_connectivityChanged(const QList<ConnectivityResult> &results)
{
    if (!mounted() || !m_service)
        return;
    // The setting is read at each change, so switching cellular backup on or off counts from the
    // next event without a new bootstrap.
    const bool overCellular = ref().read(captureSettingsProvider).audioBackupOverCellular;
    if (!backupConnectivityAllows(results, overCellular))
        return;
    m_paused = false;
    runDetached(_run());
}

void AttachmentBackupController::_debounce()
{
    // _run does not test the pause before its first round, so this is what keeps a store change
    // from arming another pass against a full storage.
    if (m_paused)
        return;
    std::weak_ptr<AttachmentBackupController> weak = weak_from_this();
    m_debounceTimer = Timers::current().singleShot(kDebounce, nullptr, [weak] {
        if (auto self = weak.lock()) {
            self->m_debounceTimer = {};
            runDetached(self->_run());
        }
    });
}

// If a pass is already running, _run only notes the request and returns, so awaiting retry() does
// not mean that the backlog has been worked through. Clearing the pause still matters then, as the
// loop repeats only while not paused.
QCoro::Task<void> AttachmentBackupController::retry()
{
    const auto self = shared_from_this();
    m_paused = false;
    auto passing = _run();
    co_await passing;
}

bool AttachmentBackupController::_signedIn()
{
    return mounted() && ref().read(accountControllerProvider).isSignedIn();
}

QCoro::Task<bool> AttachmentBackupController::_gateAllows(bool overCellular)
{
    const auto self = shared_from_this();
    // The copy keeps the source alive if a teardown resets m_connectivity while the query is out.
    const std::shared_ptr<ConnectivitySource> source = m_connectivity;
    auto asking = backupNetworkAllowed(overCellular, source ? source->query() : ConnectivityQuery{});
    const bool allowed = co_await asking;
    co_return allowed;
}

// Drops the phase of a pass whose service has been torn down or replaced. Without the comparison,
// a late answer could overwrite the disabled status that stop() has published.
void AttachmentBackupController::_publish(const std::shared_ptr<AttachmentBackupService> &service,
                                          AttachmentBackupPhase phase)
{
    if (mounted() && m_service == service)
        setState(AttachmentBackupStatus{phase});
}

// Works through the backlog one image at a time and repeats while requests came in meanwhile. The
// service is pinned per round and compared with m_service after the waits for network and backlog
// and before each image; a difference means a teardown happened and the round must end.
QCoro::Task<void> AttachmentBackupController::_run()
{
    const auto self = shared_from_this();
    if (!m_service)
        co_return;
    if (m_running) {
        // Requests are merged: three triggers during one round lead to one more round, not three.
        m_rerun = true;
        co_return;
    }
    m_running = true;
    try {
        do {
            // Cleared before the backlog is listed, so that a trigger arriving during the listing
            // or the uploads still counts for another round.
            m_rerun = false;
            const std::shared_ptr<AttachmentBackupService> service = m_service;
            if (!service || !mounted())
                break;
            if (!_signedIn()) {
                _publish(service, AttachmentBackupPhase::disabled);
                break;
            }
            const bool overCellular = ref().read(captureSettingsProvider).audioBackupOverCellular;
            auto gating = _gateAllows(overCellular);
            const bool allowed = co_await gating;
            // _teardown resets m_service and m_repo together, so an unchanged service also means
            // that m_repo is still set for the listing below.
            if (m_service != service)
                break;
            if (!allowed) {
                _publish(service, AttachmentBackupPhase::waitingForNetwork);
                break;
            }
            auto listing = m_repo->attachmentsNeedingBackup();
            const QList<AttachmentRow> backlog = co_await listing;
            if (m_service != service)
                break;
            if (backlog.isEmpty()) {
                _publish(service, AttachmentBackupPhase::idle);
                break;
            }

            _publish(service, AttachmentBackupPhase::working);
            int uploaded = 0;
            // Counts only the images backup() declined by returning false. Those that failed with
            // an exception are logged one by one and appear in neither number.
            int skipped = 0;
            bool stopped = false;
            for (const AttachmentRow &row : backlog) {
                if (!_signedIn() || m_service != service) {
                    stopped = true;
                    break;
                }
                // The refusal is carried out of the handler because co_await is not allowed inside
                // a catch block, and the branch for status 0 has to wait for the network check.
                std::optional<SyncApiException> refused;
                try {
                    auto backingUp = service->backup(row);
                    const bool done = co_await backingUp;
                    ++(done ? uploaded : skipped);
                    continue;
                } catch (const SyncApiException &failure) {
                    refused = failure;
                } catch (...) {
                    // A failure that is not a refusal by the service costs only this image; the
                    // loop goes on with the next.
                    EventLog::log(u"attachment.backup"_s, u"skipped "_s + errorTypeName(std::current_exception()));
                    continue;
                }
                EventLog::log(u"attachment.backup"_s,
                              u"upload-error %1 %2"_s.arg(refused->status()).arg(refused->error()));
                // 413 says that this one upload is too large, which tells nothing about the
                // others, so the pass continues.
                if (refused->status() == 413)
                    continue;
                // Keeps the idle phase at the end of the round from replacing the phase published
                // here.
                stopped = true;
                if (refused->status() == 429) {
                    // A full storage concerns the whole backlog, so the pass ends. The flag also
                    // stops the loop from honouring a rerun request made in the meantime.
                    m_paused = true;
                    _publish(service, AttachmentBackupPhase::overCap);
                    if (!m_toastShown) {
                        m_toastShown = true;
                        showOrvaneToast(storageFullMessage());
                    }
                } else if (refused->status() == 0) {
                    // Status 0 is not an HTTP status, so no answer of the service explains the
                    // failure. Asking the gate again tells a network that became unusable during
                    // the upload (waitingForNetwork) from a failure on a usable one (error).
                    auto asking = _gateAllows(overCellular);
                    const bool stillAllowed = co_await asking;
                    _publish(service, stillAllowed ? AttachmentBackupPhase::error
                                                   : AttachmentBackupPhase::waitingForNetwork);
                } else {
                    _publish(service, AttachmentBackupPhase::error);
                }
                break;
            }
            if (uploaded > 0 || skipped > 0)
                EventLog::log(u"attachment.backup"_s, u"pass uploaded=%1 skipped=%2"_s.arg(uploaded).arg(skipped));
            // Once uploads have been tried, images that missed within the last 60 s may be asked
            // for again at once. Rounds that ended earlier, for lack of network or backlog, leave
            // the memory as it is.
            m_misses.clear();
            // Idle means that the list was gone through, not that everything was uploaded: images
            // refused with 413 or skipped do not prevent it.
            if (!stopped)
                _publish(service, AttachmentBackupPhase::idle);
        } while (m_rerun && !m_paused);
    } catch (...) {
        // Left set, the flag would turn every later _run into a mere rerun request that nobody
        // serves.
        m_running = false;
        throw;
    }
    m_running = false;
}

QCoro::Task<std::optional<QByteArray>> AttachmentBackupController::_fetch(QString id, QString ext)
{
    const auto self = shared_from_this();
    // Taken before the request, so the 60 s count from its start: a fetch begun at 1,000,000 ms
    // that misses after 2 s is blocked until 1,060,000 ms, 58 s after the miss.
    const qint64 now = Clock::current().nowMillis();
    const auto remembered = m_misses.constFind(id);
    // A deadline equal to now no longer blocks. Expired entries are not swept; a later answer for
    // the id or a clear replaces or removes them.
    if (remembered != m_misses.cend() && *remembered > now)
        co_return std::nullopt;
    const std::shared_ptr<AttachmentBackupService> service = m_service;
    if (!service)
        co_return std::nullopt;
    auto fetching = service->fetch(id, ext);
    const std::optional<QByteArray> bytes = co_await fetching;
    // A teardown meanwhile emptied the memory; it stays empty.
    if (m_service == service) {
        if (bytes)
            m_misses.remove(id);
        else
            m_misses.insert(id, now + kMissMemoryMs);
    }
    co_return bytes;
}

QCoro::Task<void> AttachmentBackupController::_reclaimed(QStringList ids)
{
    const auto self = shared_from_this();
    const std::shared_ptr<AttachmentBackupService> service = m_service;
    if (!service)
        co_return;
    bool freed = false;
    for (const QString &id : ids) {
        // Each deletion has its own try, so one failure does not keep the remaining ids from being
        // deleted.
        try {
            auto removing = service->remove(id);
            co_await removing;
            freed = true;
        } catch (...) {
            // The reconcile deletes it later.
        }
    }
    // One successful deletion is enough to try again, since it may have made room.
    if (freed && m_paused && m_service == service) {
        auto retrying = retry();
        co_await retrying;
    }
}

QCoro::Task<void> AttachmentBackupController::_reconcile()
{
    const auto self = shared_from_this();
    const std::shared_ptr<AttachmentBackupService> service = m_service;
    if (!service)
        co_return;
    ReconcileCounts counts;
    try {
        auto reconciling = service->reconcileOrphans();
        counts = co_await reconciling;
    } catch (...) {
        co_return;
    }
    if (counts.deleted >= 1 || counts.rearmed >= 1)
        EventLog::log(u"attachment.gc"_s, u"deleted %1 rearmed %2"_s.arg(counts.deleted).arg(counts.rearmed));
    if (m_service != service)
        co_return;
    // When both counts apply during a pause, the one retry is enough: re-armed images are back in
    // the backlog that its pass lists.
    if (counts.deleted > 0 && m_paused) {
        auto retrying = retry();
        co_await retrying;
    } else if (counts.rearmed > 0) {
        runDetached(_run());
    }
}

void AttachmentBackupController::stop()
{
    // The teardown comes first so that a pass still in flight no longer matches m_service and
    // cannot publish over the disabled status.
    _teardown();
    setState(AttachmentBackupStatus{AttachmentBackupPhase::disabled});
}

void AttachmentBackupController::_teardown()
{
    // Ends a pending bootstrap and turns the service's liveness check false, even for operations
    // that still hold the service.
    ++m_generation;
    m_debounceTimer.cancel();
    m_tablesChanged.cancel();
    m_reclaimedChanges.cancel();
    m_connectivityChanges.cancel();
    QObject::disconnect(m_lifecycle);
    m_lifecycle = {};
    // Must be tested before m_service is reset below: the service and the hook are installed
    // together, so without a service there is no hook of this controller to remove. A second
    // teardown therefore leaves the fetcher alone.
    if (m_service)
        attachmentFetcher() = {};
    m_misses.clear();
    // A suspended operation holds its own reference, so the service is destroyed only when the
    // last of them has ended.
    m_service.reset();
    m_repo.reset();
    m_connectivity.reset();
    m_running = false;
    m_rerun = false;
    m_paused = false;
}

} // namespace orvane
