#include "main/app_startup_environment.h"

#include "core/app/app_folders.h"
#include "core/app/capture_notifications.h"
#include "core/app/event_log.h"
#include "core/app/os_version.h"
#include "core/app/preferences_provider.h"
#include "core/app/uncaught_errors.h"
#include "core/pipeline/legacy_model_cleanup.h"
#include "core/sync/sync_api.h"
#include "core/theme/icon_image_provider.h"
#include "core/theme/orvane_fonts.h"
#include "core/widgets/note_image_providers.h"
#include "main/framework_errors.h"
#include "platform/channels/messenger_provider.h"
#include "platform/state/qml_provider_scope.h"

#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>

#include <clocale>

namespace orvane {

namespace {

std::function<std::vector<Override>()> &testOverrides()
{
    static std::function<std::vector<Override>()> make;
    return make;
}

} // namespace

void AppStartupEnvironment::setTestOverrides(std::function<std::vector<Override>()> make)
{
    testOverrides() = std::move(make);
}

AppStartupEnvironment::AppStartupEnvironment(QQmlApplicationEngine &engine, BinaryMessenger *messenger,
                                             QObject *parent)
    : QObject(parent)
    , m_engine(&engine)
    , m_messenger(messenger)
    , m_rootUrl(QString::fromUtf16(kRootViewUrl))
    , m_cacheDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
{
}

AppStartupEnvironment::~AppStartupEnvironment() = default;

void AppStartupEnvironment::bindEngine()
{
    // The app themes every control itself; the Basic style is the neutral base for that.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // The app speaks US English only: views format numbers and dates that way, whatever the
    // desktop's language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    registerOrvaneFonts();
    // The app's QML module lives at qrc:/Orvane.
    if (m_engine) {
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        installIconImageProvider(*m_engine);
        installNoteImageProviders(*m_engine);
    }
}

void AppStartupEnvironment::installFrameworkErrorHandler()
{
    if (m_engine)
        routeFrameworkErrors(*m_engine);
}

void AppStartupEnvironment::installUncaughtErrorHandler()
{
    routeUncaughtErrors();
}

QCoro::Task<void> AppStartupEnvironment::openEventLog()
{
    // On a fresh install the support folder does not exist yet, and the log would stay off.
    try {
        QDir().mkpath(appSupportDir());
    } catch (const AppFolderException &) {
        // The log finds no folder either and disables itself.
    }
    return EventLog::init();
}

void AppStartupEnvironment::initAudioPlayer()
{
    // libmpv reads numbers with the C library's locale and refuses to start under any other
    // numeric locale; Qt set the user's locale when the application object was made.
    std::setlocale(LC_NUMERIC, "C");
}

QCoro::Task<void> AppStartupEnvironment::initLanguageModelRuntime()
{
    // LlamaRuntime opens its engine with the first model it loads, after the processor check;
    // there is nothing to start before that.
    co_return;
}

void AppStartupEnvironment::configureDownloadNotifications(const DownloadNotifications &notifications)
{
    DownloadNotifications::configure(notifications);
}

QCoro::Task<void> AppStartupEnvironment::registerNotificationActivation()
{
    // A click on a note's notification brings back the root window, once it exists.
    QPointer<QQmlApplicationEngine> engine = m_engine;
    CaptureNotifications::setWindowAccessor([engine]() -> QWindow * {
        if (!engine || engine->rootObjects().isEmpty())
            return nullptr;
        return qobject_cast<QWindow *>(engine->rootObjects().constFirst());
    });
    return CaptureNotifications::registerWindowsActivation();
}

QCoro::Task<void> AppStartupEnvironment::loadClientBuild()
{
    return SyncApi::loadClientBuild();
}

qint64 AppStartupEnvironment::clientBuild() const
{
    return SyncApi::clientBuild();
}

QString AppStartupEnvironment::operatingSystemVersion() const
{
    return orvane::operatingSystemVersion();
}

void AppStartupEnvironment::log(const QString &event, const QString &detail)
{
    EventLog::log(event, detail);
}

void AppStartupEnvironment::logError(const QString &event, std::exception_ptr error)
{
    const ErrorDescription description = describeError(error);
    EventLog::error(event, description.typeName, description.text);
}

QCoro::Task<std::shared_ptr<Preferences>> AppStartupEnvironment::preferences()
{
    co_return openPreferenceStore();
}

QCoro::Task<void> AppStartupEnvironment::cleanUpLegacyModels(std::shared_ptr<Preferences> preferences)
{
    // Without a cache folder there is nothing earlier builds could have left.
    if (m_cacheDir.isEmpty())
        co_return;
    auto cleaning = cleanUpLegacyStreamingModels(*preferences, m_cacheDir);
    co_await cleaning;
}

bool AppStartupEnvironment::startInterface(std::vector<Override> overrides)
{
    if (!m_engine)
        return false;
    overrides.push_back(binaryMessengerProvider.overrideWithValue(m_messenger));
    if (const auto &make = testOverrides()) {
        for (Override &extra : make())
            overrides.push_back(std::move(extra));
    }
    m_container = std::make_shared<ProviderContainer>(std::move(overrides));
    // Attached before the root exists, so that its first frame reads the stored values.
    QmlProviderScope::attach(*m_engine, m_container);

    const auto before = m_engine->rootObjects().size();
    m_engine->load(m_rootUrl);
    const auto roots = m_engine->rootObjects();
    if (roots.size() <= before)
        return false;
    auto *window = qobject_cast<QQuickWindow *>(roots.constLast());
    if (!window)
        return false;
    m_windowManager.attach(window);
    return true;
}

} // namespace orvane
