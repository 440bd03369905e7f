/*
 * Turns on/off requests into at most one inhibition over an asynchronous bus call. m_wanted holds
 * the latest request, m_pending marks an unanswered Inhibit, and m_cookie is the desktop's token,
 * needed to undo it. The reply handler compares the cookie's arrival with m_wanted, so a change of
 * mind during the wait still takes effect.
 */
#include "channels/keep_awake.h"

#include "host_log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

#include <utility>

namespace orvane {

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

KeepAwake &KeepAwake::instance()
{
    static KeepAwake keepAwake;
    return keepAwake;
}

void KeepAwake::set(bool on)
{
    m_wanted = on;
    if (on) {
        // While an answer is pending a second Inhibit would bring a second cookie, and only one
        // can be stored. On, off, on during the wait therefore sends one call and keeps its
        // cookie.
        if (!m_cookie && !m_pending)
            inhibit();
    } else if (m_cookie) {
        release();
    }
}

void KeepAwake::inhibit()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcHost) << "No session bus: the display may sleep while the app works";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QGuiApplication::applicationName() << QStringLiteral("Processing a recording");
    m_pending = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_pending = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCWarning(lcHost) << "The display cannot be kept awake:" << reply.error().message();
            // With no cookie and nothing pending, the next set(true) asks again.
            return;
        }
        m_cookie = reply.value();
        // The app may have let go while the desktop was answering.
        if (!m_wanted)
            release();
    });
}

void KeepAwake::release()
{
    // Requires a cookie, which both callers check or have just stored. Emptying it first means it
    // is sent back only once.
    const uint cookie = *std::exchange(m_cookie, std::nullopt);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    if (!QDBusConnection::sessionBus().send(call))
        qCWarning(lcHost) << "The keep-awake inhibition could not be released";
}

} // namespace orvane
