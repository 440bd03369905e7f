#pragma once

// Desktop notifications for captures that finish or fail after the user left their screen, over
// the freedesktop notification service (org.freedesktop.Notifications on the session bus).
// Clicking one brings the main window to the front; no screen is opened.
//
// Nothing here throws to its caller: without a notification service, notifications simply do not
// appear.

#include <QCoroTask>
#include <QString>

#include <functional>

class QWindow;

namespace orvane {

class CaptureNotifications
{
public:
    CaptureNotifications() = delete;

    /// The application name shown with each notification.
    static QString displayName() { return QStringLiteral("Orvane"); }
    /// The application id: the id of the desktop entry (orvane.desktop), by which desktop shells
    /// find the app's name and icon. Sent as each notification's "desktop-entry" hint.
    static QString appUserModelId() { return QStringLiteral("orvane"); }
    /// The id of every notification: a new one replaces the one shown before.
    static constexpr uint kNotificationId = 7001;

    /// Prepares the notification service at start-up so that clicks reach this application.
    /// Start-up calls it without waiting. Never throws.
    static QCoro::Task<void> registerWindowsActivation();
    /// Shows "Note ready" with the note's title, trimmed, or "Your note is ready." when that is
    /// empty. Never throws.
    static QCoro::Task<void> showReady(QString noteTitle);
    /// Shows that a capture could not be processed. Never throws.
    static QCoro::Task<void> showFailed();

    /// How a click finds the main window (the QML root window); set by the application root.
    static void setWindowAccessor(std::function<QWindow *()> accessor);

    /// Whether the notification service has been prepared in this run.
    static bool isInitialised();
    /// Forgets the service, the window accessor and the shown notification, so that a test can
    /// start over.
    static void resetForTesting();
};

} // namespace orvane
