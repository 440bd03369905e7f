#include "platform/window/system_color_scheme.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace orvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
constexpr int kReadTimeoutMs = 2000;

} // namespace

SystemColorScheme::SystemColorScheme(const QDBusConnection &bus, QObject *parent)
    : SystemColorScheme(parent, true, bus)
{
}

SystemColorScheme *SystemColorScheme::detached(QObject *parent)
{
    return new SystemColorScheme(parent, false, QDBusConnection(QString()));
}

SystemColorScheme::SystemColorScheme(QObject *parent, bool read, const QDBusConnection &bus)
    : QObject(parent)
{
    if (!read || !bus.isConnected())
        return;
    // A peer-to-peer connection has no bus names; messages then go to the peer itself.
    const QString service = bus.interface() ? kPortalService : QString();
    // Taken as a whole message: QtDBus refuses a slot with a QDBusVariant parameter.
    QDBusConnection(bus).connect(service, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                                 SLOT(onSettingChanged(QDBusMessage)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // Asynchronous: a portal that must first be started would otherwise hold up the UI thread.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *pending) {
        pending->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *pending;
        if (!reply.isError())
            take(reply.value().variant());
    });
}

void SystemColorScheme::setPrefersDark(std::optional<bool> dark)
{
    if (m_prefersDark == dark)
        return;
    m_prefersDark = dark;
    Q_EMIT changed();
}

void SystemColorScheme::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() == 3 && arguments.at(0).toString() == kAppearance
        && arguments.at(1).toString() == kColorScheme)
        take(arguments.at(2));
}

void SystemColorScheme::take(const QVariant &value)
{
    // Older portals wrap the value in one variant more than they announce.
    QVariant inner = value;
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    // 1 asks for dark, 2 for light, 0 states no preference; another type is not a colour scheme.
    if (inner.typeId() != QMetaType::UInt)
        return;
    setPrefersDark(inner.toUInt() == 1);
}

} // namespace orvane
