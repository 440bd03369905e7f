/*
 * Checks the application start at three levels. StartupOrder runs the start-up sequence against an
 * environment that records each call, plain tests cover the download texts and the window manager,
 * and StartupApp runs the real startApp in a temporary folder and reads back the window, the
 * preferences and the event log. Error handlers, folder roots, provider overrides and the cache
 * variable are process-wide, so the fixtures set them before a test and put them back afterwards.
 */
#include "core/app/app_folders.h"
#include "core/app/event_log.h"
#include "core/app/preferences_provider.h"
#include "core/app/run_detached.h"
#include "core/app/secure_store_provider.h"
#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "core/app/uncaught_errors.h"
#include "core/data/note_repository_provider.h"
#include "core/sync/build_version.h"
#include "core/theme/orvane_colors.h"
#include "core/theme/orvane_theme.h"
#include "main/app_start.h"
#include "main/app_startup_environment.h"
#include "main/framework_errors.h"
#include "main/startup_sequence.h"
#include "platform/async/completion.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "platform/prefs/json_file_preferences.h"
#include "platform/state/qml_provider_scope.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Completes after a short real delay and then notes `done` in the log.
QCoro::Task<void> finishLater(QStringList *log, QString done, std::chrono::milliseconds after, bool fail)
{
    // The coroutine resumes after the calling expression has ended, so `done` is held by value,
    // and the list behind `log` must outlive the task.
    auto waiting = Timers::current().delay(after);
    co_await waiting;
    // Noted before the throw, so a failing step still shows when it finished.
    log->append(done);
    if (fail)
        throw std::runtime_error("runtime missing");
}

QCoro::Task<std::shared_ptr<Preferences>> storeNow(std::shared_ptr<Preferences> store, bool fail)
{
    // Thrown inside a coroutine, the error is stored in the task and surfaces where the task is
    // awaited, not at the call.
    if (fail)
        throw std::runtime_error("no support folder");
    co_return store;
}

// Stands in for the window manager and writes into the caller's list, which must outlive it.
class WindowManagerProbe final : public WindowManager
{
public:
    explicit WindowManagerProbe(QStringList &log)
        : m_log(log)
    {
    }
    QCoro::Task<void> ensureInitialized() override
    {
        m_log << u"window.init"_s;
        co_return;
    }
    QCoro::Task<void> waitUntilReadyToShow(WindowOptions options) override
    {
        m_log << u"window.ready titleBarHidden=%1 buttonsHidden=%2"_s.arg(options.titleBarHidden)
                     .arg(options.windowButtonsHidden);
        co_return;
    }
    void setMinimumSize(QSizeF size) override
    {
        // A whole number held as a floating-point value prints without decimals, so the line reads
        // 720x600.
        m_log << u"window.minimum %1x%2"_s.arg(size.width()).arg(size.height());
    }

private:
    QStringList &m_log;
};

// Writes down every call the sequence makes, in order.
class RecordingEnvironment final : public StartupEnvironment
{
public:
    QStringList calls;
    // Bound to `calls` itself, so the window steps land in their true place among the
    // environment's own.
    WindowManagerProbe window{calls};
    std::shared_ptr<Preferences> store = std::make_shared<InMemoryPreferences>();
    // Each switch makes one step fail. They are read when the step is called, so a test must set
    // them before run().
    bool runtimeFails = false;
    bool activationThrows = false;
    bool buildFails = false;
    bool preferencesFail = false;
    std::vector<Override> overrides;
    DownloadNotifications notifications;

    void bindEngine() override { calls << u"bindEngine"_s; }
    void installFrameworkErrorHandler() override { calls << u"frameworkErrors"_s; }
    void installUncaughtErrorHandler() override { calls << u"uncaughtErrors"_s; }
    QCoro::Task<void> openEventLog() override
    {
        // Start and finish are separate entries, which lets a test tell a step that was begun from
        // one that was waited for. With delays of 30, 10 and 20 ms, the log is begun first but is
        // due to finish last.
        calls << u"eventLog.open"_s;
        return finishLater(&calls, u"eventLog.opened"_s, 30ms, false);
    }
    WindowManager &windowManager() override { return window; }
    void initAudioPlayer() override { calls << u"audio"_s; }
    QCoro::Task<void> initLanguageModelRuntime() override
    {
        calls << u"llm.start"_s;
        return finishLater(&calls, u"llm.started"_s, 10ms, runtimeFails);
    }
    void configureDownloadNotifications(const DownloadNotifications &n) override
    {
        calls << u"downloads"_s;
        notifications = n;
    }
    QCoro::Task<void> registerNotificationActivation() override
    {
        calls << u"activation"_s;
        // The co_return below makes this function a coroutine, so the error reaches whoever awaits
        // the task.
        if (activationThrows)
            throw std::runtime_error("no notification service");
        co_return;
    }
    QCoro::Task<void> loadClientBuild() override
    {
        calls << u"build.load"_s;
        return finishLater(&calls, u"build.loaded"_s, 20ms, buildFails);
    }
    // Fixed, whether or not loading the build failed; the start line therefore reads build=42 in
    // the failure test too.
    qint64 clientBuild() const override { return 42; }
    QString operatingSystemVersion() const override { return u"Debian 12"_s; }
    void log_(const QString &line) { calls << line; }
    void log(const QString &event, const QString &detail) override { log_(u"log "_s + event + u' ' + detail); }
    void logError(const QString &event, std::exception_ptr error) override
    {
        log_(u"error "_s + event + u' ' + describeError(error).text);
    }
    QCoro::Task<std::shared_ptr<Preferences>> preferences() override
    {
        calls << u"preferences"_s;
        return storeNow(store, preferencesFail);
    }
    QCoro::Task<void> cleanUpLegacyModels(std::shared_ptr<Preferences> preferences) override
    {
        // Compares pointers, which shows whether the sequence passed on the store it was given or
        // put another in its place.
        calls << (preferences == store ? u"cleanup"_s : u"cleanup of another store"_s);
        co_return;
    }
    bool startInterface(std::vector<Override> given) override
    {
        calls << u"startInterface"_s;
        // Kept so that a test can build a root container from the same overrides the interface
        // would receive.
        overrides = std::move(given);
        return true;
    }
};

class StartupOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setUncaughtErrorHandler([this](std::exception_ptr, const QString &) {
            ++uncaught;
            return true;
        });
    }
    // The handler captures this fixture, so it has to go before the fixture does.
    void TearDown() override { setUncaughtErrorHandler({}); }

    bool run()
    {
        StartupSequence sequence(env);
        // The wait is limited to five seconds, far above the 30 ms of the slowest recorded step.
        // The sequence is a local that must live until its task has finished.
        return syncWait(sequence.run(), 5s);
    }

    RecordingEnvironment env;
    int uncaught = 0;
};

} // namespace

TEST_F(StartupOrder, RunsTheStepsInOrderAndLogsTheStartAfterTheLogOpened)
{
    env.store->setString(u"theme_mode"_s, u"light"_s);
    env.store->setDouble(u"text_scale"_s, 1.4);
    ASSERT_TRUE(run());

    // These twelve entries must come without a gap. A finish note such as llm.started among them
    // would mean that the sequence waited for a slow step before beginning the next.
    const QStringList before{
        u"bindEngine"_s,     u"frameworkErrors"_s,
        u"uncaughtErrors"_s, u"eventLog.open"_s,
        u"window.init"_s,    u"window.ready titleBarHidden=1 buttonsHidden=1"_s,
        u"window.minimum 720x600"_s, u"audio"_s,
        u"llm.start"_s,      u"downloads"_s,
        u"activation"_s,     u"build.load"_s,
    };
    EXPECT_EQ(env.calls.mid(0, before.size()), before);
    const QStringList after{u"log app.start linux Debian 12 build=42"_s, u"preferences"_s, u"cleanup"_s,
                            u"startInterface"_s};
    // Compared from the end, because the three finish notes fall between the two lists in an order
    // that depends on timers.
    EXPECT_EQ(env.calls.mid(env.calls.size() - after.size()), after);
    // The three waits meet before the start line, whatever order they finish in.
    const auto start = env.calls.indexOf(after.first());
    for (const QString &done : {u"eventLog.opened"_s, u"llm.started"_s, u"build.loaded"_s})
        EXPECT_LT(env.calls.indexOf(done), start) << done.toStdString();
    EXPECT_EQ(env.notifications, DownloadNotifications::orvane());
}

TEST_F(StartupOrder, TheRootScopeStartsWithTheStoredThemeAndTextScale)
{
    env.store->setString(u"theme_mode"_s, u"light"_s);
    env.store->setDouble(u"text_scale"_s, 1.4);
    ASSERT_TRUE(run());
    // Built from the recorded overrides alone, so the stored values can reach it in no other way.
    // The move leaves env.overrides unusable for further checks.
    ProviderContainer root(std::move(env.overrides));
    EXPECT_EQ(root.read(themeModeProvider), ThemeMode::light);
    EXPECT_DOUBLE_EQ(root.read(textScaleProvider), 1.4);
    EXPECT_EQ(syncWait(root.readFuture(preferencesProvider)), env.store) << "the root shares the store start-up opened";
}

TEST_F(StartupOrder, FailuresOfTheNeighboursDoNotStopTheStart)
{
    // All four failures happen in one run, so each step must cope with its own and still let the
    // later ones proceed.
    env.runtimeFails = true;
    env.activationThrows = true;
    env.buildFails = true;
    env.preferencesFail = true;
    ASSERT_TRUE(run());
    EXPECT_TRUE(env.calls.contains(u"error llm.init-failed runtime missing"_s)) << env.calls.join(u'\n').toStdString();
    EXPECT_TRUE(env.calls.contains(u"log app.start linux Debian 12 build=42"_s));
    EXPECT_TRUE(env.calls.contains(u"cleanup of another store"_s)) << "a store stands in for the one that failed";
    EXPECT_EQ(env.calls.constLast(), u"startInterface"_s);
    // Failures must be dealt with inside the sequence; one that escaped to the global handler
    // would be counted here.
    EXPECT_EQ(uncaught, 0);
    ProviderContainer root(std::move(env.overrides));
    // With the store unavailable, the look falls back to the dark theme and a scale of 1.0.
    EXPECT_EQ(root.read(themeModeProvider), ThemeMode::dark);
    EXPECT_DOUBLE_EQ(root.read(textScaleProvider), 1.0);
}

TEST(StartupDownloads, ModelDownloadNotificationTexts)
{
    const DownloadNotifications n = DownloadNotifications::orvane();
    const NotificationText running{u"Downloading AI models"_s, u"{filename}  \u00B7  {progress}"_s};
    const NotificationText failed{u"Download interrupted"_s, u"Reopen Orvane to resume."_s};
    EXPECT_EQ(n.all.running, running);
    // The extra parentheses are needed: the preprocessor would otherwise split the braces at their
    // comma and see too many macro arguments.
    EXPECT_EQ(n.all.complete, (NotificationText{u"Models ready"_s, u"Orvane can now transcribe on-device."_s}));
    EXPECT_EQ(n.all.error, failed);
    EXPECT_EQ(n.all.paused, std::nullopt);
    EXPECT_EQ(n.all.canceled, std::nullopt);
    EXPECT_TRUE(n.all.progressBar);
    EXPECT_FALSE(n.all.tapOpensFile);
    EXPECT_TRUE(n.all.groupNotificationId.isEmpty());

    const DownloadNotificationConfig &whisper = n.forGroup(u"orvane_whisper"_s);
    EXPECT_EQ(whisper.running, running);
    EXPECT_EQ(whisper.error, failed);
    // This group shares the running and error texts with the general configuration but has none
    // for completion.
    EXPECT_EQ(whisper.complete, std::nullopt);
    EXPECT_EQ(whisper.paused, std::nullopt);
    EXPECT_EQ(whisper.canceled, std::nullopt);
    EXPECT_TRUE(whisper.progressBar);
    EXPECT_FALSE(whisper.tapOpensFile);
    // Compares addresses: an unknown group gets the general configuration itself, not an equal
    // copy.
    EXPECT_EQ(&n.forGroup(u"other"_s), &n.all);
    EXPECT_EQ(n.runInForegroundIfLargerThan, 0);

    // The file name contains a placeholder of its own, which must survive. Replacing the name
    // first and then the progress in the whole text would give "gemma 42%.task".
    EXPECT_EQ(fillDownloadText(running.body, u"gemma {progress}.task"_s, u"42%"_s),
              u"gemma {progress}.task  \u00B7  42%"_s);
}

TEST(StartupWindow, ReadinessHidesTheFrameRestoresTheStateAndSetsTheMinimum)
{
    QtWindowManager manager;
    syncWait(manager.ensureInitialized());
    // Readiness and the minimum size are settled before a window exists; attach() then applies
    // them to each window it is given.
    syncWait(manager.waitUntilReadyToShow({}));
    manager.setMinimumSize(kMinimumWindowSize);
    for (const auto state : {Qt::WindowMaximized, Qt::WindowMinimized, Qt::WindowFullScreen}) {
        // A new window each round, so flags and sizes set in an earlier round cannot make a later
        // one pass.
        QQuickWindow window;
        window.setWindowStates(state);
        manager.attach(&window);
        EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(window.windowStates(), Qt::WindowNoState) << int(state);
        EXPECT_EQ(window.minimumSize(), QSize(720, 600));
    }
}

QCoro::Task<std::shared_ptr<NoteRepository>> storeThatStaysClosed(Ref &)
{
    // Nothing else holds this Completion, so nothing can complete it: the provider stays loading
    // for as long as the test runs.
    auto never = Completion::wait(std::make_shared<Completion>());
    co_await never;
    // Not reached; it gives the coroutine its result type.
    co_return std::shared_ptr<NoteRepository>();
}

// Runs the real start with its folders, key store, notes library and cache redirected. The base
// SetUp goes first because every redirected path is built from the temporary folder.
class StartupApp : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        EventLog::resetForTesting();
        // A fresh install: the support folder does not exist yet.
        AppFolders::setRootsForTesting(path(u"data"_s), path(u"support"_s), path(u"temp"_s));
        // The root opens the notes library: never the user's keyring, and the store stays closed.
        AppStartupEnvironment::setTestOverrides([] {
            std::vector<Override> overrides;
            overrides.push_back(secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()));
            overrides.push_back(noteRepositoryProvider.overrideWith(&storeThatStaysClosed));
            return overrides;
        });
        // The retired speech models are looked for in the cache folder: this test's own.
        m_cache = qgetenv("XDG_CACHE_HOME");
        // Kept apart from the value so that teardown can tell a variable that was unset from one
        // that was set to nothing, and restore either.
        m_hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", path(u"cache"_s).toLocal8Bit());
    }
    void TearDown() override
    {
        setUncaughtErrorHandler({});
        AppStartupEnvironment::setTestOverrides({});
        EventLog::resetForTesting();
        AppFolders::resetRootsForTesting();
        if (m_hadCache)
            qputenv("XDG_CACHE_HOME", m_cache);
        else
            qunsetenv("XDG_CACHE_HOME");
    }

    QByteArray m_cache;
    bool m_hadCache = false;

    // Reads the log from disk. A file that cannot be opened gives an empty text, so a check for an
    // expected entry then fails and does not crash.
    QString logText()
    {
        syncWait(EventLog::readForSubmission());
        QFile file(path(u"support/orvane-events.log"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(StartupApp, TheEntryStartsTheRootWithTheStoredLookOnAFreshInstall)
{
    {
        // The block ends the life of this store before the application opens the same file.
        QDir().mkpath(path(u"support"_s));
        JsonFilePreferences stored(preferencesFilePath());
        stored.setString(u"theme_mode"_s, u"light"_s);
        stored.setDouble(u"text_scale"_s, 1.4);
        // Clears any log left by the preparation, so the entries checked at the end come from the
        // start itself.
        QFile::remove(path(u"support/orvane-events.log"_s));
    }
    QQmlApplicationEngine engine;
    // What the root sees when it is created: the container must be there with the stored values.
    std::optional<ThemeMode> modeAtCreation;
    // Connected before startApp, since the signal fires while the root is being loaded.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &engine, [&](QObject *object, const QUrl &) {
        // If loading fails, the object is null and the mode stays unset, which fails the
        // comparison below.
        if (auto *container = QmlProviderScope::find(engine); container && object)
            modeAtCreation = container->read(themeModeProvider);
    });

    ASSERT_EQ(startApp(&engine, nullptr), 0);

    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(modeAtCreation, ThemeMode::light);
    EXPECT_FALSE(window->isVisible()) << "the host shows the window";
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->minimumSize(), QSize(720, 600));
    EXPECT_EQ(window->color(), OrvaneColors::light().background) << "the first frame would show the default theme";
    auto *theme = engine.singletonInstance<OrvaneTheme *>(qmlTypeId("Orvane", 1, 0, "OrvaneTheme"));
    ASSERT_NE(theme, nullptr);
    EXPECT_DOUBLE_EQ(theme->textScale(), 1.4);
    EXPECT_EQ(DownloadNotifications::current(), DownloadNotifications::orvane());

    const QString log = logText();
    EXPECT_TRUE(log.contains(u" app.start linux "_s)) << log.toStdString();
    // The closing line break makes the number match in full: without it, build=42 would also be
    // found in build=421.
    EXPECT_TRUE(log.contains(u" build="_s + QString::fromUtf16(kBuildNumber) + u'\n')) << log.toStdString();
    // Catches a build number that is itself 0, which the check above would accept.
    EXPECT_FALSE(log.contains(u" build=0\n"_s)) << log.toStdString();
}

class ReviewFixStartupPreferences : public StartupApp
{
};

TEST_F(ReviewFixStartupPreferences, ADamagedFileIsSetAsideLoggedAndNotOverwritten)
{
    // Cut off in the middle of a number: the theme entry looks whole, but the document does not
    // parse.
    const QByteArray damaged = "{\"theme_mode\": \"light\", \"text_scale\": 1.";
    ASSERT_TRUE(QDir().mkpath(path(u"support"_s)));
    {
        // The inner block closes the file, so the damaged bytes are on disk before the application
        // reads them.
        QFile file(preferencesFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    QQmlApplicationEngine engine;
    ASSERT_EQ(startApp(&engine, nullptr), 0);

    // The name ends in a part the test does not fix, hence the wildcard. Exactly one match is
    // expected, so the file must not be set aside twice.
    const QStringList aside = QDir(path(u"support"_s)).entryList({u"preferences.json.damaged-*"_s}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(path(u"support/"_s + aside.constFirst()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);

    // The start-up writes (the legacy cleanup's flag) go to a new file, from the defaults.
    ASSERT_TRUE(waitUntil([] { return QFile::exists(preferencesFilePath()); }));
    // The readable theme entry is not rescued from the damaged file; the new one starts without
    // it.
    EXPECT_FALSE(JsonFilePreferences(preferencesFilePath()).containsKey(u"theme_mode"_s));
    const QString log = logText();
    // The entry must name the file set aside, so that someone reading the log can find it.
    EXPECT_TRUE(log.contains(u" prefs.load-failed "_s) && log.contains(aside.constFirst())) << log.toStdString();
}

TEST_F(StartupApp, AnEventLogThatCannotOpenLeavesTheLogOffAndTheStartGoesOn)
{
    // The support folder's place is taken by a file, so neither the log nor the store can live there.
    QFile blocker(path(u"support"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The root now lies beneath a regular file, so the folder cannot be created either.
    AppFolders::setRootsForTesting(path(u"data"_s), path(u"support/inner"_s), path(u"temp"_s));
    QQmlApplicationEngine engine;
    ASSERT_EQ(startApp(&engine, nullptr), 0);
    EXPECT_TRUE(EventLog::isDisabled());
    // value(0) gives a null pointer for an empty list, where constFirst() would be undefined, so a
    // missing root fails the next check cleanly.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->color(), OrvaneColors::dark().background) << "the defaults apply";
}

TEST_F(StartupApp, FrameworkAndUncaughtErrorsReachTheLogAndTheConsole)
{
    QDir().mkpath(path(u"support"_s));
    // Opened by hand, because this test routes the errors itself and does not go through startApp.
    syncWait(EventLog::init());
    // Static because a message handler is a plain function pointer, so its lambda cannot capture a
    // local. The list is cleared in case the test runs more than once in a process.
    static QStringList console;
    console.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { console << text; });

    QQmlEngine engine;
    routeFrameworkErrors(engine);
    routeUncaughtErrors();
    QQmlComponent component(&engine);
    // An unknown name in a binding fails when it is evaluated, not when the component is compiled,
    // so the item is still created. The binding is on the second line, hence the ":2:" expected
    // below.
    component.setData("import QtQuick\nItem { width: missingThing }\n", QUrl(u"file:///specimen/Broken.qml"_s));
    std::unique_ptr<QObject> item(component.create());
    ASSERT_NE(item, nullptr);
    runDetached([]() -> QCoro::Task<void> {
        throw std::logic_error("the detached task broke");
        // Not reached, but it makes the lambda a coroutine; without it the error would be thrown
        // straight from the call and not through the detached task.
        co_return;
    }());

    // Put back before the fatal checks, which would leave the test early with the handler still
    // installed.
    qInstallMessageHandler(previous);
    const QString log = logText();
    const QStringList lines = log.split(u'\n', Qt::SkipEmptyParts);
    // Exactly one entry for each error, in the order they were raised; an error logged twice would
    // fail here.
    ASSERT_EQ(lines.size(), 2) << log.toStdString();
    EXPECT_TRUE(lines[0].contains(u" error.framework QQmlError: ReferenceError: missingThing is not defined"_s))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"file:///specimen/Broken.qml:2:"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(u" error.uncaught std::logic_error: the detached task broke"_s))
        << lines[1].toStdString();
    // Writing to the log must add to the usual console output, not replace it.
    EXPECT_TRUE(console.join(u'\n').contains(u"missingThing is not defined"_s)) << "the engine's own report";
    EXPECT_TRUE(console.join(u'\n').contains(u"the detached task broke"_s)) << "the default report";
}
