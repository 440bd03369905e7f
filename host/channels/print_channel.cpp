#include "channels/print_channel.h"

#include "channels/host_channel.h"
#include "core/print/print_origin.h"
#include "host_log.h"
#include "host_side_library.h"
#include "print/print_window_api.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>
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
    std::map<int, QPointer<QWidget>> popups;
    // Where the windows in `popups` came from; set by the first print.
    const PrintWindowApi *api = nullptr;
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
        if (QWidget *popup = entry.second.data()) {
            // Once the application has left its loop the browser engine can no longer take a page
            // down cleanly (it crashes in the profile's teardown); the process is ending, so the
            // window is only ended, not destroyed.
            if (s.quitting)
                s.api->endForQuit(popup);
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

// The print library's entries, opened once (window thread only).
const PrintWindowApi *openPrintLibrary(QString *error)
{
    static const PrintWindowApi *api = nullptr;
    if (api)
        return api;
    // Never unloaded: the browser engine keeps process-wide state once it is loaded.
    auto *library = new QLibrary(HostSideLibraryPath(kPrintLibraryName));
    if (library->load()) {
        if (const auto entry = reinterpret_cast<OrvanePrintApi>(library->resolve(kPrintApiEntry)))
            api = entry();
    }
    if (!api) {
        if (error)
            *error = QStringLiteral("the print window could not be loaded: ") + library->errorString();
        delete library;
    }
    return api;
}
} // namespace

void PrepareForPrintWindows()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

PrintWindowSource &PrintWindows()
{
    static PrintWindowSource source = &openPrintLibrary;
    return source;
}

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

QWidget *CurrentPrintPopup()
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
    if (QWidget *open = CurrentPrintPopup()) {
        s.api->bringToFront(open);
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
    QString loadError;
    const PrintWindowApi *api = PrintWindows()(&loadError);
    if (api)
        api->prepare();
    if (!api || !api->available()) {
        if (!loadError.isEmpty())
            qCWarning(lcHost).noquote() << loadError;
        reply(MethodResult::error(QStringLiteral("unavailable"), QStringLiteral("Qt WebEngine is not installed")));
        return;
    }
    s.api = api;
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
    QWidget *popup = api->create(spec, s.owner, std::move(finished));
    s.popups.emplace(id, popup);
    s.current = id;
    QObject::connect(popup, &QObject::destroyed, [id] {
        auto &now = state();
        now.popups.erase(id);
        if (now.current == id)
            now.current = 0;
    });
    api->start(popup);
}

} // namespace orvane
