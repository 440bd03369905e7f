#pragma once

// A desktop notification service (org.freedesktop.Notifications) on a session-bus connection of
// its own, recording what it is asked to show and to close. Tests run it inside a private session
// bus (see rerun_in_child.h), never on the desktop's own.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace orvane::test {

class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };

    static QString service() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/Notifications"); }

    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")})
        : m_capabilities(std::move(capabilities))
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notification-server")))
    {
    }
    ~FakeNotificationServer() override
    {
        m_bus.unregisterObject(objectPath());
        m_bus.unregisterService(service());
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
    }

    bool start()
    {
        return m_bus.isConnected() && m_bus.registerObject(objectPath(), this, QDBusConnection::ExportAllSlots)
               && m_bus.registerService(service());
    }

    /// Sends the click signal as the service does.
    void click(uint id, const QString &actionKey) { emitActionInvoked(m_bus, id, actionKey); }

    /// Sends the click signal from `bus`.
    static void emitActionInvoked(QDBusConnection bus, uint id, const QString &actionKey)
    {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath(), service(), QStringLiteral("ActionInvoked"));
        signal << id << actionKey;
        bus.send(signal);
    }

    /// Every Notify call, oldest first.
    QList<Shown> shown;
    /// The ids of every CloseNotification call, oldest first.
    QList<uint> closed;
    int capabilityCalls = 0;

public Q_SLOTS:
    QStringList GetCapabilities()
    {
        ++capabilityCalls;
        return m_capabilities;
    }
    /// A new notification gets the next id from 1; a replacing one keeps the id it replaces.
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        shown.append({appName, replacesId, summary, body, actions, hints, timeout});
        return replacesId ? replacesId : m_nextId++;
    }
    void CloseNotification(uint id) { closed.append(id); }

private:
    QStringList m_capabilities;
    QDBusConnection m_bus;
    uint m_nextId = 1;
};

} // namespace orvane::test
