#include "channels/taskbar_channel.h"

#include "channels/channel_arguments.h"
#include "channels/launcher_entry.h"
#include "channels/native_channels.h"
#include "channels/recording_overlay.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace orvane {

namespace {

// What a screen reader and the task switcher say of the window while it wears the badge: the
// window's title is the only text of a window that they read (no launcher or window property
// carries a description), so it says "Recording" after the title.
const QString kRecordingText = QStringLiteral("Recording");

// The window that wears the badge, the icon and title it had before, and the title it was given.
// Window thread only.
struct BadgeState {
    QPointer<QWindow> window;
    QIcon originalIcon;
    bool appIconFallback = false;
    QString originalTitle;
    QString badgedTitle;
};

void announceTitle(QWindow *window)
{
    QAccessibleEvent event(window, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

BadgeState &badgeState()
{
    static BadgeState s;
    return s;
}

void removeBadge()
{
    auto &s = badgeState();
    if (s.window) {
        s.window->setIcon(s.appIconFallback ? QIcon() : s.originalIcon);
        // A title the application set meanwhile is its own and stays.
        if (s.window->title() == s.badgedTitle) {
            s.window->setTitle(s.originalTitle);
            announceTitle(s.window);
        }
    }
    s = {};
}

void showBadge(QWindow *window)
{
    auto &s = badgeState();
    if (s.window != window) {
        removeBadge();
        s.window = window;
        // QWindow::icon() falls back to the application's icon; a window that had none of its
        // own gets none back, so that it keeps following the application's icon.
        s.originalIcon = window->icon();
        s.appIconFallback = s.originalIcon.cacheKey() == QGuiApplication::windowIcon().cacheKey();
    }
    window->setIcon(BadgedWindowIcon(s.originalIcon, OverlayIconSize(window->devicePixelRatio())));
    if (s.badgedTitle.isEmpty() || window->title() != s.badgedTitle) {
        s.originalTitle = window->title();
        s.badgedTitle = s.originalTitle.isEmpty() ? kRecordingText
                                                  : s.originalTitle + QStringLiteral(" \u2014 ") + kRecordingText;
        window->setTitle(s.badgedTitle);
        announceTitle(window);
    }
}

} // namespace

void HandleTaskbarCall(const MethodCall &call, MethodReply reply)
{
    if (call.method != QLatin1String("setRecording")) {
        reply(MethodResult::notImplemented());
        return;
    }
    QWindow *window = NativeMainWindow();
    if (!window) {
        reply(MethodResult::success());
        return;
    }
    const bool on = GetBoolArgument(call, QStringLiteral("on"));
    if (on)
        showBadge(window);
    else
        removeBadge();
    SendLauncherRecording(on);
    reply(MethodResult::success());
}

} // namespace orvane
