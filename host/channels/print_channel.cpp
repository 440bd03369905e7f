#include "channels/print_channel.h"

#include "channels/host_channel.h"
#include "core/print/print_origin.h"
#include "print/print_popup.h"
#include "print/print_web_engine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

#include <map>
#include <memory>
#include <optional>

namespace orvane {

namespace {
// Window thread only.
struct PrintChannelState {
    QPointer<QWindow> owner;
    std::unique_ptr<HostChannel> channel;
    // Every print window that still exists, by id; ids start at 1 and are never reused.
    std::map<int, QPointer<PrintPopup>> popups;
    // The print that refuses others with "busy"; 0 when none.
    int current = 0;
    int nextId = 1;
    QMetaObject::Connection quitConnection;
    bool quitting = false;
};

PrintChannelState &state()
{
    static PrintChannelState s;
    return s;
}

// Each open print window answers its call if it has not yet, and goes.
void closePrintWindows()
{
    auto &s = state();
    const auto popups = s.popups;
    s.popups.clear();
    s.current = 0;
    for (const auto &entry : popups) {
        if (PrintPopup *popup = entry.second.data()) {
            // Once the application has left its loop the browser engine can no longer take a page
            // down cleanly (it crashes in the profile's teardown); the process is ending, so the
            // window is only ended, not destroyed.
            if (s.quitting)
                popup->endForQuit();
            else
                delete popup;
        }
    }
}

void closePrintWindowsAtQuit()
{
    state().quitting = true;
    closePrintWindows();
}
} // namespace

void RegisterPrintChannel(BinaryMessenger *messenger, QWindow *owner)
{
    auto &s = state();
    if (s.channel)
        s.channel->clearHandler();
    s.owner = owner;
    s.channel = std::make_unique<HostChannel>(messenger, QStringLiteral("app.orvane/print"));
    s.channel->setHandler(HandlePrintCall);
    // Print windows (also one waiting out its close delay) end with the application's loop.
    if (!s.quitConnection && QCoreApplication::instance())
        s.quitConnection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &closePrintWindowsAtQuit);
}

void ReleasePrintChannel()
{
    auto &s = state();
    // Print windows go with the main window.
    closePrintWindows();
    if (s.channel)
        s.channel->clearHandler();
    s.channel.reset();
    s.owner = nullptr;
}

HostChannel *PrintChannel()
{
    return state().channel.get();
}

QWindow *PrintOwnerWindow()
{
    return state().owner;
}

namespace {

// A text argument, or none when it is absent, empty or of another type.
std::optional<QString> textArgument(const QVariantMap &arguments, const QString &key)
{
    const QVariant value = arguments.value(key);
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

} // namespace

PrintPopup *CurrentPrintPopup()
{
    auto &s = state();
    const auto it = s.popups.find(s.current);
    return it == s.popups.end() ? nullptr : it->second.data();
}

void HandlePrintCall(const MethodCall &call, MethodReply reply)
{
    if (call.method != u"printHtml") {
        reply(MethodResult::notImplemented());
        return;
    }
    auto &s = state();
    if (PrintPopup *open = CurrentPrintPopup()) {
        open->bringToFront();
        reply(MethodResult::error(QStringLiteral("busy"), QStringLiteral("A print is already open")));
        return;
    }
    const QVariantMap arguments = call.arguments.typeId() == QMetaType::QVariantMap ? call.arguments.toMap()
                                                                                     : QVariantMap();
    const std::optional<QString> readRoot = textArgument(arguments, QStringLiteral("readRoot"));
    const std::optional<QString> relPath = textArgument(arguments, QStringLiteral("relPath"));
    if (!readRoot || !relPath) {
        reply(MethodResult::error(QStringLiteral("load_failed"), QStringLiteral("No page to print")));
        return;
    }
    if (!PrintWebEngineAvailable()) {
        reply(MethodResult::error(QStringLiteral("unavailable"), QStringLiteral("Qt WebEngine is not installed")));
        return;
    }
    const QVariant dark = arguments.value(QStringLiteral("dark"));
    PrintPopupSpec spec{
        .folder = *readRoot,
        .pageUrl = QUrl(QLatin1StringView(kPrintOrigin) + u'/' + *relPath),
        .title = textArgument(arguments, QStringLiteral("jobName")).value_or(QStringLiteral("Orvane note"))
            + QStringLiteral(" – Print"),
        .dark = dark.typeId() == QMetaType::Bool && dark.toBool(),
    };
    const int id = s.nextId++;
    auto finished = [reply, id](std::optional<QString> failure) {
        if (failure)
            reply(MethodResult::error(*failure, QStringLiteral("The note could not be printed")));
        else
            reply(MethodResult::success(QStringLiteral("done")));
        // A new print may start while this window waits to go away.
        auto &now = state();
        if (now.current == id)
            now.current = 0;
    };
    auto *popup = new PrintPopup(std::move(spec), s.owner, std::move(finished));
    s.popups.emplace(id, popup);
    s.current = id;
    QObject::connect(popup, &QObject::destroyed, [id] {
        auto &now = state();
        now.popups.erase(id);
        if (now.current == id)
            now.current = 0;
    });
    popup->start();
}

} // namespace orvane
