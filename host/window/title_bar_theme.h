#pragma once

// The window frame follows the desktop's light or dark preference where an application can ask
// for one: the preference comes from the desktop portal (`org.freedesktop.appearance`
// `color-scheme`), and on X11 the frame is asked for through `_GTK_THEME_VARIANT`, which
// window managers that draw GTK-style frames honour. Without a portal nothing changes.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <optional>

class QDBusMessage;

namespace orvane {

/// Asks the window system for a dark or a light frame on `window`; does nothing where the
/// platform offers no way to (Wayland, offscreen).
void ApplyTitleBarTheme(QWindow *window, bool dark);

/// Reads the desktop's colour-scheme preference once and follows its changes, applying each to
/// the window's frame.
class TitleBarThemeWatcher : public QObject
{
    Q_OBJECT
public:
    /// Starts reading the portal on `bus` (the session bus in the host). A bus that is not
    /// connected leaves the frame alone.
    explicit TitleBarThemeWatcher(QWindow *window, const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                  QObject *parent = nullptr);

    /// True for a dark preference, false for light or no preference, nothing while unknown.
    std::optional<bool> prefersDark() const { return m_prefersDark; }

Q_SIGNALS:
    /// The preference was read or changed.
    void preferenceChanged();

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &message);

private:
    void take(const QVariant &value);

    QPointer<QWindow> m_window;
    std::optional<bool> m_prefersDark;
};

} // namespace orvane
