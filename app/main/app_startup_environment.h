#pragma once

// The start-up operations of the running app: the real event log, window manager, preference
// store and root view, and the stand-ins of the subsystems not built yet.

#include "main/startup_sequence.h"
#include "platform/channels/binary_messenger.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QQmlApplicationEngine;

namespace orvane {

class ProviderContainer;

/// The root view.
inline constexpr char16_t kRootViewUrl[] = u"qrc:/Orvane/main/Main.qml";

class AppStartupEnvironment : public QObject, public StartupEnvironment
{
    Q_OBJECT
public:
    /// Starts the app in `engine`; `messenger` (may be null) is the app side of the host's
    /// channel hub. Make it a child of the engine: work it started may still run after start-up.
    AppStartupEnvironment(QQmlApplicationEngine &engine, BinaryMessenger *messenger, QObject *parent = nullptr);
    ~AppStartupEnvironment() override;

    /// The view to load as the root; the app's Main.qml unless a test sets another.
    void setRootUrl(const QUrl &url) { m_rootUrl = url; }
    /// The cache folder whose retired speech models are removed; the platform's by default.
    void setCacheDir(const QString &folder) { m_cacheDir = folder; }
    /// The root container, once the interface has started.
    std::shared_ptr<ProviderContainer> container() const { return m_container; }
    /// The root window, once the interface has started.
    QQuickWindow *rootWindow() const { return m_windowManager.window(); }
    /// Tests of the app's entry, which makes its own environment: overrides added to every root
    /// container from now on (keeping the user's keyring and library out of reach); empty stops.
    static void setTestOverrides(std::function<std::vector<Override>()> make);

    void bindEngine() override;
    void installFrameworkErrorHandler() override;
    void installUncaughtErrorHandler() override;
    QCoro::Task<void> openEventLog() override;
    WindowManager &windowManager() override { return m_windowManager; }
    void initAudioPlayer() override;
    QCoro::Task<void> initLanguageModelRuntime() override;
    void configureDownloadNotifications(const DownloadNotifications &notifications) override;
    QCoro::Task<void> registerNotificationActivation() override;
    QCoro::Task<void> loadClientBuild() override;
    qint64 clientBuild() const override;
    QString operatingSystemVersion() const override;
    void log(const QString &event, const QString &detail) override;
    void logError(const QString &event, std::exception_ptr error) override;
    QCoro::Task<std::shared_ptr<Preferences>> preferences() override;
    QCoro::Task<void> cleanUpLegacyModels(std::shared_ptr<Preferences> preferences) override;
    bool startInterface(std::vector<Override> overrides) override;

private:
    QPointer<QQmlApplicationEngine> m_engine;
    BinaryMessenger *m_messenger;
    QtWindowManager m_windowManager;
    QUrl m_rootUrl;
    QString m_cacheDir;
    std::shared_ptr<ProviderContainer> m_container;
};

} // namespace orvane
