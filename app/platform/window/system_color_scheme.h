#pragma once

// The desktop's light or dark preference, for the theme mode that follows the system. It comes
// from the desktop portal (`org.freedesktop.appearance` `color-scheme`) and follows its changes;
// without a portal there is no preference and the theme is light.

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusMessage;

namespace orvane {

class SystemColorScheme : public QObject
{
    Q_OBJECT
public:
    /// Starts reading the portal on `bus`; a bus that is not connected gives no preference.
    explicit SystemColorScheme(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    /// A scheme that reads nothing (tests set the preference themselves).
    static SystemColorScheme *detached(QObject *parent = nullptr);

    /// True for a dark preference, false for light or no preference, nothing while unknown.
    std::optional<bool> prefersDark() const { return m_prefersDark; }
    /// Takes a preference as if the desktop had reported it.
    void setPrefersDark(std::optional<bool> dark);

Q_SIGNALS:
    /// The preference was read or changed.
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QDBusMessage &message);

private:
    SystemColorScheme(QObject *parent, bool read, const QDBusConnection &bus);
    void take(const QVariant &value);

    std::optional<bool> m_prefersDark;
};

} // namespace orvane
