#include "core/app/capture_notifications.h"

#include "platform/text/trim.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWindow>

#include <memory>
#include <stdexcept>

namespace orvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a notification service runs when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");

// Receives the service's click signals on the UI thread, and tells waiting callers when a
// preparation that ran for them has finished.
class NotificationBridge : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void initFinished();

public Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
};

struct NotificationState {
    QPointer<NotificationBridge> bridge;
    bool initialised = false;
    bool initialising = false;
    QStringList capabilities;
    // The service's id for our notification, once it has given one; it may differ from the id
    // asked for.
    uint shownId = 0;
    std::function<QWindow *()> windowAccessor;
};

NotificationState &state()
{
    static NotificationState s;
    return s;
}

NotificationBridge *bridge()
{
    auto &s = state();
    if (!s.bridge) {
        auto *app = QCoreApplication::instance();
        if (!app)
            throw std::runtime_error("no application object");
        s.bridge = new NotificationBridge(app);
    }
    return s.bridge;
}

QCoro::Task<QDBusMessage> callService(QDBusMessage message)
{
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
    const auto watcher = std::make_unique<QDBusPendingCallWatcher>(pending);
    if (!watcher->isFinished()) {
        auto finished = qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
        co_await std::move(finished);
    }
    co_return watcher->reply();
}

// Connects the click handler and learns what the service can do, once per run. A service that
// answers with an error still counts as prepared; only a missing bus leaves it to the next call.
QCoro::Task<void> ensureInit()
{
    auto &s = state();
    if (s.initialised)
        co_return;
    NotificationBridge *gate = nullptr;
    try {
        gate = bridge();
    } catch (...) {
        co_return;
    }
    if (s.initialising) {
        auto finished = qCoro(gate, &NotificationBridge::initFinished);
        co_await std::move(finished);
        co_return;
    }
    s.initialising = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Naming the service makes the bus deliver only the signals its owner sends.
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), gate,
                    SLOT(onActionInvoked(uint,QString)));
        auto asking = callService(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                                 QStringLiteral("GetCapabilities")));
        const QDBusMessage reply = co_await std::move(asking);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            s.capabilities = reply.arguments().constFirst().toStringList();
        s.initialised = true;
    }
    s.initialising = false;
    if (s.bridge)
        Q_EMIT s.bridge->initFinished();
}

QCoro::Task<void> show(QString title, QString body)
{
    auto init = ensureInit();
    co_await std::move(init);
    auto &s = state();
    if (!QDBusConnection::sessionBus().isConnected())
        co_return;
    // The body is the user's own text; a service that reads markup must not read it as markup.
    if (s.capabilities.contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    notify << CaptureNotifications::displayName() << (s.shownId ? s.shownId : CaptureNotifications::kNotificationId)
           << QString() << title << body << QStringList{kDefaultAction, QStringLiteral("Open")}
           << QVariantMap{{QStringLiteral("desktop-entry"), CaptureNotifications::appUserModelId()}} << qint32(-1);
    auto sending = callService(notify);
    const QDBusMessage reply = co_await std::move(sending);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        bool ok = false;
        const uint id = reply.arguments().constFirst().toUInt(&ok);
        if (ok && id != 0)
            state().shownId = id;
    }
}

void NotificationBridge::onActionInvoked(uint id, const QString &actionKey)
{
    auto &s = state();
    const uint ours = s.shownId ? s.shownId : CaptureNotifications::kNotificationId;
    if (id != ours || actionKey != kDefaultAction || !s.windowAccessor)
        return;
    QWindow *window = s.windowAccessor();
    if (!window)
        return;
    // Clearing only the minimised flag brings a maximised window back maximised; show() would
    // make it a normal one.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->setVisible(true);
    window->raise();
    window->requestActivate();
}

} // namespace

QCoro::Task<void> CaptureNotifications::registerWindowsActivation()
{
    auto init = ensureInit();
    co_await std::move(init);
}

QCoro::Task<void> CaptureNotifications::showReady(QString noteTitle)
{
    QString body = trimWs(noteTitle);
    if (body.isEmpty())
        body = QStringLiteral("Your note is ready.");
    auto showing = show(QStringLiteral("Note ready"), body);
    co_await std::move(showing);
}

QCoro::Task<void> CaptureNotifications::showFailed()
{
    auto showing = show(QStringLiteral("Processing didn\u2019t finish"),
                        QStringLiteral("Your note couldn\u2019t be processed."));
    co_await std::move(showing);
}

void CaptureNotifications::setWindowAccessor(std::function<QWindow *()> accessor)
{
    state().windowAccessor = std::move(accessor);
}

bool CaptureNotifications::isInitialised()
{
    return state().initialised;
}

void CaptureNotifications::resetForTesting()
{
    auto &s = state();
    delete s.bridge.data();
    s = NotificationState{};
}

} // namespace orvane

#include "capture_notifications.moc"
