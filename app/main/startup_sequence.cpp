/*
 * Runs the environment's start-up operations in one fixed order and ends by starting the interface
 * with overrides built from the stored preferences. It relies on a QCoro task starting as soon as
 * it is called: the log, the runtime and the build number make progress while later steps run, and
 * are awaited only where their results matter. The helpers decide what a failure costs: a failed
 * runtime is logged, a failed build load or preference store falls back quietly, and detached work
 * drops its errors.
 */
#include "main/startup_sequence.h"

#include "app/note_audio_backup_wiring.h"
#include "core/app/preferences_provider.h"
#include "core/app/run_detached.h"
#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "platform/prefs/in_memory_preferences.h"

namespace orvane {

namespace {

// The runtime may fail; the app then starts without it, and the failure is in the log.
QCoro::Task<void> startRuntime(StartupEnvironment &environment)
{
    // The call sits inside the try with the await, so a throw before the task exists is logged as
    // well.
    try {
        auto starting = environment.initLanguageModelRuntime();
        co_await starting;
    } catch (...) {
        environment.logError(QString::fromUtf16(kLlmInitFailedEvent), std::current_exception());
    }
}

QCoro::Task<void> loadBuild(StartupEnvironment &environment)
{
    try {
        auto loading = environment.loadClientBuild();
        co_await loading;
    } catch (...) {
        // The default build number stays.
    }
}

// Takes the task by value so that this coroutine's frame owns it until it ends; no caller holds on
// to it.
QCoro::Task<void> swallowErrors(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

// Starts `start` without waiting for it; its errors, also thrown before it runs, are dropped.
template<typename Start>
void startIgnoringErrors(Start start)
{
    try {
        runDetached(swallowErrors(start()));
    } catch (...) {
    }
}

// Never returns null: a throw and a null result both end in the in-memory store, so
// rootOverrides() can dereference the pointer.
QCoro::Task<std::shared_ptr<Preferences>> openPreferences(StartupEnvironment &environment)
{
    std::shared_ptr<Preferences> preferences;
    try {
        auto opening = environment.preferences();
        preferences = co_await opening;
    } catch (...) {
    }
    // A store that cannot be opened leaves the defaults in force for this run.
    if (!preferences)
        preferences = std::make_shared<InMemoryPreferences>();
    co_return preferences;
}

} // namespace

StartupSequence::StartupSequence(StartupEnvironment &environment)
    : m_environment(environment)
{
}

QCoro::Task<bool> StartupSequence::run()
{
    StartupEnvironment &environment = m_environment;

    environment.bindEngine();
    environment.installFrameworkErrorHandler();
    // Both handlers are in place before the first task starts.
    environment.installUncaughtErrorHandler();
    // Opening, not awaited yet: lines logged meanwhile are buffered.
    auto eventLogOpening = environment.openEventLog();

    WindowManager &window = environment.windowManager();
    auto initializing = window.ensureInitialized();
    co_await initializing;
    auto readying = window.waitUntilReadyToShow(WindowOptions{});
    co_await readying;
    window.setMinimumSize(kMinimumWindowSize);

    environment.initAudioPlayer();
    auto runtimeStarting = startRuntime(environment);
    environment.configureDownloadNotifications(DownloadNotifications::orvane());
    startIgnoringErrors([&environment] { return environment.registerNotificationActivation(); });
    auto buildLoading = loadBuild(environment);

    // The three run side by side; this is where they meet.
    co_await runtimeStarting;
    co_await buildLoading;
    co_await eventLogOpening;

    // Must follow the three awaits: before loadBuild() ends, clientBuild() may still give the
    // default.
    environment.log(QString::fromUtf16(kAppStartEvent),
                    startLineDetail(environment.operatingSystemVersion(), environment.clientBuild()));

    auto preferencesOpening = openPreferences(environment);
    const std::shared_ptr<Preferences> preferences = co_await preferencesOpening;
    // The reference captures are used only before startIgnoringErrors() returns; the clean-up
    // takes its own shared pointer and may outlive this frame.
    startIgnoringErrors([&environment, &preferences] { return environment.cleanUpLegacyModels(preferences); });

    co_return environment.startInterface(rootOverrides(preferences));
}

// Version "6.8" and build 42 give "linux 6.8 build=42".
QString StartupSequence::startLineDetail(const QString &operatingSystemVersion, qint64 clientBuild)
{
    return QString::fromUtf16(kStartLinePlatform) + u' ' + operatingSystemVersion + QStringLiteral(" build=")
        + QString::number(clientBuild);
}

std::vector<Override> StartupSequence::rootOverrides(const std::shared_ptr<Preferences> &preferences)
{
    // Both values are read now and captured as plain copies, so the controllers begin with them
    // whenever the container creates them.
    const ThemeMode mode = ThemeModeController::readStored(*preferences);
    const double scale = TextScaleController::readStored(*preferences);
    std::vector<Override> overrides;
    overrides.push_back(preferencesProvider.overrideWithValue(preferences));
    overrides.push_back(themeModeProvider.overrideWith([mode] { return std::make_shared<ThemeModeController>(mode); }));
    overrides.push_back(
        textScaleProvider.overrideWith([scale] { return std::make_shared<TextScaleController>(scale); }));
    overrides.push_back(noteAudioBackupFromController());
    return overrides;
}

} // namespace orvane
