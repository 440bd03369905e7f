/*
 * Publishes the defaults first and replaces them with the stored launch choice once the
 * preferences arrive, unless the user has chosen before that. The setters publish the new state
 * and then pass the write to the same PendingPreferences that the load uses. resolveLaunchTarget
 * waits on a future that the load callback finishes, so it depends on build having started the
 * load.
 */
#include "core/app/launch_preferences_controller.h"

#include "core/app/preferences_provider.h"

#include <QCoroFuture>

namespace orvane {

namespace {

QString key(const char16_t *name)
{
    return QString::fromUtf16(name);
}

} // namespace

LaunchPreferencesController::LaunchPreferencesController()
{
    // Started here rather than in build, so that a valid unfinished future exists from the
    // beginning.
    m_loading.start();
    m_loaded = m_loading.future();
}

LaunchPreferencesController::~LaunchPreferencesController() = default;

LaunchPreferences LaunchPreferencesController::build(Ref &ref)
{
    if (!m_store) {
        const std::weak_ptr<bool> alive = m_alive;
        store(ref).run([this, alive](Preferences *preferences) {
            // m_alive has its one strong reference in the controller, so an expired pointer means
            // that `this` and the promise are gone.
            if (alive.expired())
                return;
            // The load is over whatever happens below, so resolveLaunchTarget never waits forever.
            struct Finish {
                QPromise<void> &promise;
                ~Finish() { promise.finish(); }
            } finish{m_loading};
            // The state is set before `finish` leaves its scope, so whoever waits for the load
            // sees the stored values.
            if (preferences && !m_touched)
                setState(readStored(*preferences));
        });
    }
    return LaunchPreferences{};
}

LaunchPreferences LaunchPreferencesController::readStored(const Preferences &preferences)
{
    LaunchPreferences stored;
    if (const auto shelf = preferences.getString(key(kLaunchShelfKey)))
        stored.shelf = enumByName<LaunchShelf>(*shelf).value_or(LaunchShelf::allNotebooks);
    stored.specificNotebookId = preferences.getString(key(kLaunchSpecificNotebookKey));
    stored.lastNotebookId = preferences.getString(key(kLaunchLastNotebookKey));
    return stored;
}

void LaunchPreferencesController::setShelf(LaunchShelf shelf)
{
    if (!mounted())
        return;
    m_touched = true;
    setState(state().copyWith({.shelf = shelf}));
    write(kLaunchShelfKey, enumName(shelf));
}

void LaunchPreferencesController::setSpecificNotebook(const QString &notebookId)
{
    if (!mounted())
        return;
    m_touched = true;
    setState(state().copyWith({.specificNotebookId = notebookId}));
    write(kLaunchSpecificNotebookKey, notebookId);
}

void LaunchPreferencesController::recordLastNotebook(const QString &notebookId)
{
    // An unset last notebook compares unequal to every id, so the first one is always recorded.
    if (!mounted() || state().lastNotebookId == notebookId)
        return;
    setState(state().copyWith({.lastNotebookId = notebookId}));
    write(kLaunchLastNotebookKey, notebookId);
}

QCoro::Task<std::optional<QString>> LaunchPreferencesController::resolveLaunchTarget()
{
    const std::weak_ptr<bool> alive = m_alive;
    QFuture<void> loaded = m_loaded;
    if (!loaded.isFinished())
        co_await loaded;
    // The controller may have gone during the wait; `alive` lives in the coroutine's frame and is
    // tested before any member is touched.
    if (alive.expired() || !mounted())
        co_return std::nullopt;
    const LaunchPreferences &current = state();
    switch (current.shelf) {
    case LaunchShelf::specificNotebook:
        co_return current.specificNotebookId;
    case LaunchShelf::lastUsed:
        co_return current.lastNotebookId;
    case LaunchShelf::allNotebooks:
        break;
    }
    co_return std::nullopt;
}

void LaunchPreferencesController::write(const char16_t *name, const QString &value)
{
    // The key and the value are captured as copies because the callback may run after this call
    // has returned. Without preferences the write is dropped, and the published state stays.
    store(ref()).run([k = key(name), value](Preferences *preferences) {
        if (preferences)
            preferences->setString(k, value);
    });
}

PendingPreferences &LaunchPreferencesController::store(Ref &ref)
{
    if (!m_store)
        m_store = std::make_unique<PendingPreferences>(ref.readFuture(preferencesProvider));
    return *m_store;
}

} // namespace orvane
