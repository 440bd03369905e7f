// The sync controller's life with the account: build, bootstrap, triggers, the pass loop and its
// outcomes, retries and teardown.

#include "core/sync/sync_controller.h"

#include "core/app/event_log.h"
#include "core/app/preferences_provider.h"
#include "core/app/run_detached.h"
#include "core/data/crdt_db.h"
#include "core/data/note_repository_provider.h"
#include "core/data/orvane_database.h"
#include "core/sync/account_controller.h"
#include "core/sync/account_service_url_provider.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/async/event_loop_turn.h"
#include "platform/errors/error_description.h"
#include "platform/time/clock.h"

#include <QGuiApplication>


namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// A free coroutine, so that its frame holds its own copy of the handle rather than a reference
// into the lambda that calls it.
QCoro::Task<QString> freshTokenOf(std::weak_ptr<AccountController> account)
{
    // The weak handle keeps a sync service from prolonging the account controller's life. Once
    // locked, `owner` holds the controller in this frame until the token has arrived.
    const auto owner = account.lock();
    if (!owner)
        throw AccountStateException::notSignedIn();
    auto refreshing = owner->freshToken();
    const QString token = co_await refreshing;
    co_return token;
}

} // namespace

// Falls back to the type name, so that an error status has some text even when the exception
// carries no message.
QString SyncController::failureText(const std::exception_ptr &failure)
{
    const QString message = errorMessage(failure);
    return message.isEmpty() ? errorTypeName(failure) : message;
}

// Attempts count from 0, so failures in a row wait 10, 30, 60 and then 120 seconds each time.
// Leaving out the passes themselves, the fourth retry comes 220 seconds after the first failure.
std::chrono::milliseconds SyncController::retryDelay(int attempt)
{
    using namespace std::chrono_literals;
    switch (attempt) {
    case 0:
        return 10s;
    case 1:
        return 30s;
    case 2:
        return 60s;
    default:
        return 120s;
    }
}

QString SyncController::sessionExpiredMessage()
{
    return u"Your session expired — sign in again to keep syncing."_s;
}

QString SyncController::outdatedMessage()
{
    return u"This version of Orvane is out of date. Update the app to keep syncing."_s;
}

QString SyncController::poisonMessage()
{
    return u"Couldn’t read a change synced from another device. Updating Orvane on this device usually fixes this."_s;
}

SyncController::SyncController(SyncServiceFactory serviceFactory)
    : m_factory(std::move(serviceFactory))
{
}

SyncController::~SyncController()
{
    // The connection's context is the application object, which can outlive this controller, so Qt
    // would not drop it by itself.
    QObject::disconnect(m_lifecycle);
}

SyncStatus SyncController::build(Ref &ref)
{
    // Each build gets a new number; a bootstrap started by an earlier one sees the difference
    // after its next wait and gives up.
    const quint64 generation = ++m_generation;
    std::weak_ptr<SyncController> weak = weak_from_this();
    ref.onDispose([weak] {
        if (auto self = weak.lock())
            self->_teardown();
    });
    const bool available = ref.watch(accountControllerProvider, [](const AccountState &state) {
        return state.isSignedIn();
    });
    // Only the change from signed out to signed in makes the next pass count as a first run. A
    // rebuild while still signed in keeps m_hadPass.
    if (available && !m_wasAvailable)
        m_hadPass = false;
    m_wasAvailable = available;
    if (!available)
        return _status(SyncPhase::disabled);
    runDetached(_bootstrap(generation));
    return _status(SyncPhase::idle);
}

// Every phase but disabled carries the time of the last successful pass, so an offline or error
// status still shows it. Disabled drops the time, the message and the first-run mark.
SyncStatus SyncController::_status(SyncPhase phase, std::optional<QString> message, bool firstRun) const
{
    if (phase == SyncPhase::disabled)
        return SyncStatus{};
    return SyncStatus{phase, m_lastSyncedMicros, std::move(message), firstRun};
}

// Gathers what a sync service needs, installs the service and its triggers, then runs the first
// pass. Each wait can let a sign-out or a rebuild in, so the mounted state and the generation are
// checked again after every one of them.
QCoro::Task<void> SyncController::_bootstrap(quint64 generation)
{
    const auto self = shared_from_this();
    // Never inside build: the idle state is published first, and the steps below read other
    // providers.
    auto turning = nextEventLoopTurn();
    co_await turning;
    if (!mounted() || generation != m_generation)
        co_return;
    auto &account = ref().notifier(accountControllerProvider);
    // Without the data key or an access token no service is installed; the status stays idle and
    // syncNow returns early.
    const std::optional<QByteArray> dek = account.dataKey();
    if (!dek || !account.accessToken())
        co_return;

    auto opening = ref().readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repo = co_await opening;
    if (!mounted() || generation != m_generation)
        co_return;
    auto loading = ref().readFuture(preferencesProvider);
    const std::shared_ptr<Preferences> preferences = co_await loading;
    if (!mounted() || generation != m_generation)
        co_return;

    std::weak_ptr<AccountController> weakAccount = account.shared_from_this();
    SyncServiceOptions options{
        .repo = repo,
        .store = std::make_shared<SyncStore>(preferences),
        .tokenProvider = [weakAccount] { return freshTokenOf(weakAccount); },
        .dek = *dek,
        // The same base URL as the account controller's, so that one setting points every client.
        .api = std::make_shared<SyncApi>(ref().read(accountServiceUrlProvider)),
        .deviceName = std::nullopt,
    };
    auto service = m_factory ? m_factory(std::move(options)) : SyncService::create(std::move(options));
    std::weak_ptr<SyncController> weak = self;
    service->setOnRemoteChange([weak] {
        if (auto owner = weak.lock())
            owner->_refreshNotes();
    });
    // Nothing is awaited between the last generation check and this point, so an outdated
    // bootstrap cannot install its service. From here on syncNow has something to run.
    m_service = service;
    m_repo = repo;
    m_preferences = preferences;

    // Without a GUI application there is no resume trigger; table changes and retries still start
    // passes.
    if (auto *app = qGuiApp) {
        m_lifecycle = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                       [weak](Qt::ApplicationState state) {
                                           if (state != Qt::ApplicationActive)
                                               return;
                                           if (auto owner = weak.lock())
                                               owner->resumed();
                                       });
    }
    // Listening starts before the first pass, so a change made during that pass is not missed: its
    // syncNow asks for another round.
    m_tablesChanged = repo->database().crdt().onTablesChanged().listen([weak](const TablesChangedEvent &) {
        if (auto owner = weak.lock())
            owner->_debounce();
    });

    auto syncing = syncNow();
    co_await syncing;
}

void SyncController::resumed()
{
    runDetached(syncNow());
}

void SyncController::_debounce()
{
    std::weak_ptr<SyncController> weak = weak_from_this();
    m_debounceTimer = Timers::current().singleShot(kDebounce, nullptr, [weak] {
        if (auto self = weak.lock())
            runDetached(self->syncNow());
    });
}

void SyncController::_scheduleRetry()
{
    // The delay is taken before the count goes up, so the first retry uses attempt 0 and waits 10
    // seconds.
    const auto delay = retryDelay(m_retryAttempt);
    ++m_retryAttempt;
    std::weak_ptr<SyncController> weak = weak_from_this();
    m_retryTimer = Timers::current().singleShot(delay, nullptr, [weak] {
        if (auto self = weak.lock())
            runDetached(self->syncNow());
    });
}

void SyncController::_refreshNotes()
{
    // The service can report a change after this controller was disposed, when ref() must no
    // longer be used.
    if (mounted())
        refreshNotesRef(ref());
}

// The one entry for every trigger: bootstrap, resume, debounce and retry. At most one loop runs at
// a time; the other calls only leave a request for another round, so passes never overlap.
QCoro::Task<void> SyncController::syncNow()
{
    const auto self = shared_from_this();
    if (!mounted())
        co_return;
    // A trigger that fires after a sign-out clears the service and the timers instead of starting
    // a pass.
    if (!ref().read(accountControllerProvider).isSignedIn()) {
        stop();
        co_return;
    }
    if (!m_service || m_mergePending)
        co_return;
    // However many calls come during a pass, they add up to one more round.
    if (m_running) {
        m_rerun = true;
        co_return;
    }

    m_running = true;
    bool succeeded = false;
    bool retryable = false;
    try {
        do {
            // Cleared before the pass and not after it, or a request made while the pass runs
            // would be lost.
            m_rerun = false;
            // This copy keeps the service alive if a teardown drops m_service during the pass, and
            // the comparisons below use it to notice that.
            const std::shared_ptr<SyncService> service = m_service;
            if (!service || m_mergePending)
                break;
            setState(_status(SyncPhase::syncing, std::nullopt, !m_hadPass));
            try {
                auto running = _runSync(service);
                const int count = co_await running;
                // A sign-out during the pass dropped the service: its outcome is no longer news.
                if (!mounted() || m_service != service)
                    break;
                // Both flags describe the latest round only: a success after a failed round
                // cancels the need for a retry, and a failure after a success brings it back.
                succeeded = true;
                retryable = false;
                if (count > 0)
                    _refreshNotes();
                m_lastSyncedMicros = Clock::current().nowMicros();
                setState(_status(SyncPhase::idle));
                _startVacuum(service);
            } catch (const SyncApiException &failure) {
                succeeded = false;
                EventLog::log(u"sync.error"_s, u"%1 %2"_s.arg(failure.status()).arg(failure.error()));
                // No answer (0) and server errors, such as 503, may pass by themselves and are
                // retried. Refusals such as 401, 426 or 429 get no timer and wait for the next
                // trigger.
                retryable = failure.status() == 0 || failure.status() >= 500;
                if (!mounted() || m_service != service)
                    break;
                if (failure.status() == 0)
                    setState(_status(SyncPhase::offline));
                else if (failure.status() == 401)
                    setState(_status(SyncPhase::error, sessionExpiredMessage()));
                else if (failure.status() == 426)
                    setState(_status(SyncPhase::error, outdatedMessage()));
                else
                    setState(_status(SyncPhase::error, failure.error()));
            } catch (const SyncPoisonException &failure) {
                // No retry is scheduled for a change that cannot be read, but a later trigger
                // still runs a pass.
                succeeded = false;
                retryable = false;
                EventLog::log(u"sync.poison"_s, u"cursor %1"_s.arg(failure.cursor()));
                if (!mounted() || m_service != service)
                    break;
                setState(_status(SyncPhase::error, poisonMessage()));
            } catch (...) {
                succeeded = false;
                retryable = false;
                const std::exception_ptr failure = std::current_exception();
                EventLog::log(u"sync.fail"_s, errorTypeName(failure));
                if (!mounted() || m_service != service)
                    break;
                setState(_status(SyncPhase::error, failureText(failure)));
            }
        } while (m_rerun);
    } catch (...) {
        // Catches what escapes the handlers above, for instance an exception from setState. If
        // m_running stayed set, every later call would only ask for a rerun and sync would never
        // run again.
        m_running = false;
        m_hadPass = true;
        throw;
    }
    m_running = false;
    m_hadPass = true;
    // After a sign-out there is nothing to retry, and a timer set here would outlive the teardown
    // that cancelled the others.
    if (!m_service)
        co_return;
    if (succeeded) {
        // The next failure starts again at 10 seconds, and a retry still waiting is no longer
        // needed.
        m_retryAttempt = 0;
        m_retryTimer.cancel();
    } else if (retryable) {
        _scheduleRetry();
    }
}

void SyncController::stop()
{
    // A bootstrap still waiting for the repository or the preferences must not bring sync back.
    ++m_generation;
    _teardown();
    setState(_status(SyncPhase::disabled));
}

// Does not wait for a running pass: that pass holds its own pointer to the service, sees that
// m_service has changed and ends without touching the status. Calling this twice is harmless,
// since every step only clears or cancels.
void SyncController::_teardown()
{
    m_debounceTimer.cancel();
    m_retryTimer.cancel();
    m_retryAttempt = 0;
    m_mergePending = false;
    m_pendingLocalIds.reset();
    m_tablesChanged.cancel();
    QObject::disconnect(m_lifecycle);
    m_lifecycle = {};
    m_service.reset();
    m_repo.reset();
    m_preferences.reset();
}

// Finds out by pushing, not by reading a flag, so the call itself may send changes. It does not
// pull, so true says nothing about changes waiting on the service. No service or any failure gives
// false.
QCoro::Task<bool> SyncController::isFullySynced()
{
    const auto self = shared_from_this();
    const std::shared_ptr<SyncService> service = m_service;
    if (!service)
        co_return false;
    try {
        auto pushing = service->push();
        co_await pushing;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

} // namespace orvane
