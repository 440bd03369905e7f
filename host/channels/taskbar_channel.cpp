#include "channels/taskbar_channel.h"

#include "channels/channel_arguments.h"
#include "channels/launcher_entry.h"
#include "channels/native_channels.h"
#include "channels/recording_overlay.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace orvane {

namespace {

// The window that wears the badge and the icon it had before. Window thread only.
struct BadgeState {
    QPointer<QWindow> window;
    QIcon originalIcon;
    bool appIconFallback = false;
};

BadgeState &badgeState()
{
    static BadgeState s;
    return s;
}

void removeBadge()
{
    auto &s = badgeState();
    if (s.window)
        s.window->setIcon(s.appIconFallback ? QIcon() : s.originalIcon);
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
