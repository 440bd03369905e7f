#pragma once

// The app's start, in a fixed order: errors routed to the event log, the window readied, the
// platform services that must exist before the first frame started, the few the interface
// depends on awaited, one "app.start" line logged, the preferences read, and the root view
// started inside the state container with the stored theme mode and text scale already in
// place, so that no frame is drawn with the defaults.
//
// The operations come from a StartupEnvironment: AppStartupEnvironment in the app, a recording
// fake in tests.

#include "core/pipeline/download_notifications.h"
#include "platform/prefs/preferences.h"
#include "platform/state/provider_container.h"
#include "platform/window/window_manager.h"

#include <QCoroTask>
#include <QSizeF>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

namespace orvane {

/// The smallest window, in logical pixels.
inline constexpr QSizeF kMinimumWindowSize{720, 600};
/// The event of the start-up line.
inline constexpr char16_t kAppStartEvent[] = u"app.start";
/// Logged when the language-model runtime cannot start; the app starts without it.
inline constexpr char16_t kLlmInitFailedEvent[] = u"llm.init-failed";
/// The platform word that opens the start-up line's detail.
inline constexpr char16_t kStartLinePlatform[] = u"linux";

class StartupEnvironment
{
public:
    virtual ~StartupEnvironment() = default;

    /// Binds the UI toolkit to the engine: control style, fonts, the app's QML module.
    virtual void bindEngine() = 0;
    /// Routes the engine's warnings to the event log.
    virtual void installFrameworkErrorHandler() = 0;
    /// Routes failures of detached tasks to the event log.
    virtual void installUncaughtErrorHandler() = 0;
    /// Opens the event log; never fails (a failure disables the log).
    virtual QCoro::Task<void> openEventLog() = 0;
    /// The window manager of the main window.
    virtual WindowManager &windowManager() = 0;
    /// Readies the audio player engine.
    virtual void initAudioPlayer() = 0;
    /// Starts the language-model runtime; may fail.
    virtual QCoro::Task<void> initLanguageModelRuntime() = 0;
    /// Hands the desktop notifications of model downloads to the downloader.
    virtual void configureDownloadNotifications(const DownloadNotifications &notifications) = 0;
    /// Lets a click on a desktop notification reach the app.
    virtual QCoro::Task<void> registerNotificationActivation() = 0;
    /// Loads the client build number; never fails (the default stays).
    virtual QCoro::Task<void> loadClientBuild() = 0;
    /// The client build number.
    virtual qint64 clientBuild() const = 0;
    /// The operating system's version text.
    virtual QString operatingSystemVersion() const = 0;
    /// Queues an event-log line.
    virtual void log(const QString &event, const QString &detail) = 0;
    /// Queues an event-log line describing an error.
    virtual void logError(const QString &event, std::exception_ptr error) = 0;
    /// Opens the preference store.
    virtual QCoro::Task<std::shared_ptr<Preferences>> preferences() = 0;
    /// Removes the retired streaming speech models once; swallows its errors.
    virtual QCoro::Task<void> cleanUpLegacyModels(std::shared_ptr<Preferences> preferences) = 0;
    /// Creates the root state container with `overrides` and the root view inside it. False
    /// when no root view came up.
    virtual bool startInterface(std::vector<Override> overrides) = 0;
};

class StartupSequence
{
public:
    /// `environment` must outlive the returned task of run().
    explicit StartupSequence(StartupEnvironment &environment);

    /// Runs the whole sequence; true once the root view exists.
    QCoro::Task<bool> run();

    /// The detail of the "app.start" line: "linux <version> build=<n>".
    static QString startLineDetail(const QString &operatingSystemVersion, qint64 clientBuild);
    /// The root container's overrides: the opened store itself, the theme mode and text scale
    /// read from it, and the note actions' hook into the recording backup.
    static std::vector<Override> rootOverrides(const std::shared_ptr<Preferences> &preferences);

private:
    StartupEnvironment &m_environment;
};

} // namespace orvane
