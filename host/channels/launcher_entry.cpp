#include "channels/launcher_entry.h"

#include "host_log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace orvane {

void SendLauncherRecording(bool recording)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QString desktopEntry = QGuiApplication::desktopFileName();
    if (desktopEntry.isEmpty())
        desktopEntry = QStringLiteral("orvane");
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/app/orvane/LauncherEntry"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    // The interface has no badge of its own kind; a count of 1 is the mark docks draw as a badge.
    const QVariantMap properties{
        {QStringLiteral("count"), qint64(recording ? 1 : 0)},
        {QStringLiteral("count-visible"), recording},
    };
    update << QStringLiteral("application://%1.desktop").arg(desktopEntry) << properties;
    if (!bus.send(update))
        qCDebug(lcHost) << "The launcher entry could not be updated";
}

} // namespace orvane
