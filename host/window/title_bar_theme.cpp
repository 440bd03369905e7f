/*
 * Fetches the desktop's colour-scheme preference over D-Bus and asks for a matching window frame
 * through an X11 property. The watcher's constructor subscribes to change signals and then sends
 * one asynchronous read; the reply and each matching signal both end in take(), which unwraps the
 * value, stores it, sets the frame property and emits preferenceChanged() when the stored
 * preference differs. Without a connected bus nothing is subscribed or read. Without an X11
 * connection the preference is still tracked, but no property is set.
 */
#include "window/title_bar_theme.h"

#include "host_log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstring>
#include <cstdlib>

namespace orvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
constexpr int kReadTimeoutMs = 2000;

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 lets the X server create an atom it does not know yet, so a null reply means that the
    // request itself failed. The reply is the caller's to free, and free() accepts null.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

void ApplyTitleBarTheme(QWindow *window, bool dark)
{
    // This is null on platforms other than X11, so the function returns before winId(), which
    // could create a native window.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!window || !connection)
        return;
    const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const char *value = dark ? "dark" : "light";
    // Format 8 makes the length a count of bytes without the terminating null: 4 for "dark", 5 for
    // "light".
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), variant, utf8,
                        8, static_cast<uint32_t>(std::strlen(value)), value);
    // xcb only queues the request; without the flush it could wait in the buffer until something
    // else is sent.
    xcb_flush(connection);
}

TitleBarThemeWatcher::TitleBarThemeWatcher(QWindow *window, const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    if (!bus.isConnected())
        return;
    // A peer-to-peer connection has no bus names; messages then go to the peer itself.
    const QString service = bus.interface() ? kPortalService : QString();
    // Taken as a whole message: QtDBus refuses a slot with a QDBusVariant parameter.
    const bool following = QDBusConnection(bus).connect(service, kPortalPath, kSettingsInterface,
                                                        QStringLiteral("SettingChanged"), this,
                                                        SLOT(onSettingChanged(QDBusMessage)));
    if (!following)
        qCDebug(lcHost) << "The desktop's colour-scheme changes cannot be followed";

    // Sent after subscribing, so a change between the two steps is not missed. A failed
    // subscription still leaves this one reading.
    QDBusMessage read =
        QDBusMessage::createMethodCall(service, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // Asynchronous: a portal that must first be started would otherwise hold up the window thread.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kReadTimeoutMs), this);
    // The watcher is a child of this object and the object is the connection's context, so a reply
    // arriving after destruction calls nothing.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            qCDebug(lcHost) << "No desktop colour scheme:" << reply.error().message();
            return;
        }
        take(reply.value().variant());
    });
}

void TitleBarThemeWatcher::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The signal covers other settings too; its arguments are namespace, key and value.
    if (arguments.size() == 3 && arguments.at(0).toString() == kAppearance
        && arguments.at(1).toString() == kColorScheme)
        take(arguments.at(2));
}

void TitleBarThemeWatcher::take(const QVariant &value)
{
    // Older portals wrap the value in one variant more than they announce.
    QVariant inner = value;
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    // 1 asks for dark, 2 for light, 0 states no preference; another type is not a colour scheme.
    if (inner.typeId() != QMetaType::UInt)
        return;
    const bool dark = inner.toUInt() == 1;
    // An empty optional differs from both true and false, so the first value read is announced
    // even when it is "not dark". Going from 0 to 2 afterwards keeps false and emits nothing.
    const bool changed = m_prefersDark != dark;
    m_prefersDark = dark;
    ApplyTitleBarTheme(m_window, dark);
    if (changed)
        Q_EMIT preferenceChanged();
}

} // namespace orvane
