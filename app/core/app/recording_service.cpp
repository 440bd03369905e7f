#include "core/app/recording_service.h"

#include "core/app/host_call.h"
#include "platform/channels/app_messenger.h"
#include "platform/channels/method_channel.h"

#include <QVariantMap>

#include <utility>

namespace orvane {

namespace {

// The channel object holds the installed handler for the rest of the process. It is never
// destroyed at exit: its destructor would remove the handler from the host's messenger, which
// the host has already destroyed by then.
MethodChannel *g_handlerChannel = nullptr;

QCoro::Task<QVariant> answerHostCall(QString method, QVariant arguments)
{
    if (method != QStringLiteral("action"))
        co_return QVariant();
    if (!arguments.isNull() && arguments.typeId() != QMetaType::QVariantMap)
        throw PlatformException(QStringLiteral("bad-args"), QStringLiteral("The action arguments must be a map."));
    const QVariant action = arguments.toMap().value(QStringLiteral("action"));
    if (action.isNull())
        co_return QVariant();
    if (action.typeId() != QMetaType::QString)
        throw PlatformException(QStringLiteral("bad-args"), QStringLiteral("The action must be a text."));
    const QString name = action.toString();
    // Copies, so that a hook may replace or clear itself while it runs.
    if (name == QStringLiteral("open")) {
        if (const auto open = RecordingService::onOpenCapture)
            open();
    } else if (const auto hook = RecordingService::onAction) {
        hook(name);
    }
    co_return QVariant();
}

} // namespace

QCoro::Task<void> RecordingService::start()
{
    ensureHandler();
    const QVariantMap arguments{{QStringLiteral("paused"), false}, {QStringLiteral("elapsedMs"), 0}};
    try {
        auto call = callHost(channelName(), QStringLiteral("start"), arguments);
        co_await std::move(call);
    } catch (const MissingPluginException &) {
        // A host that keeps no recording state (the usual case on the desktop).
    }
}

QCoro::Task<void> RecordingService::update(int elapsedMs, bool paused)
{
    auto call = tryCallHost(channelName(), QStringLiteral("update"),
                            QVariantMap{{QStringLiteral("paused"), paused}, {QStringLiteral("elapsedMs"), elapsedMs}});
    co_await std::move(call);
}

QCoro::Task<void> RecordingService::stop()
{
    auto call = tryCallHost(channelName(), QStringLiteral("stop"));
    co_await std::move(call);
}

void RecordingService::ensureHandler()
{
    if (g_handlerChannel)
        return;
    BinaryMessenger *messenger = AppMessenger::current();
    if (!messenger)
        return;
    g_handlerChannel = new MethodChannel(channelName(), messenger);
    g_handlerChannel->setMethodCallHandler(&answerHostCall);
}

bool RecordingService::handlerInstalled()
{
    return g_handlerChannel != nullptr;
}

void RecordingService::resetForTesting()
{
    delete std::exchange(g_handlerChannel, nullptr);
    onOpenCapture = nullptr;
    onAction = nullptr;
}

} // namespace orvane
