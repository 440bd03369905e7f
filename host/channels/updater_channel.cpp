/*
 * Answers a package update request on the calling thread, without a worker. The method, the uri
 * and the dispatcher are checked in that order, and the first check that fails decides the reply.
 * A request that passes them gets the result of RunPackageUpdate, which CompletePackageUpdate
 * turns into the reply.
 */
#include "channels/updater_channel.h"

#include "channels/channel_arguments.h"
#include "channels/platform_dispatcher.h"

namespace orvane {

HResult RunPackageUpdate(const QString &uri)
{
    Q_UNUSED(uri);
    return kENotImpl;
}

void CompletePackageUpdate(MethodReply reply, HResult result)
{
    if (Failed(result))
        reply(MethodResult::error(QStringLiteral("update_failed"), FormatHResult(result)));
    else
        reply(MethodResult::success());
}

void HandleUpdaterCall(const MethodCall &call, MethodReply reply)
{
    if (call.method != QLatin1String("applyPackageUpdate")) {
        reply(MethodResult::notImplemented());
        return;
    }
    const QString uri = GetStringArgument(call, QStringLiteral("uri"));
    if (uri.isEmpty()) {
        reply(MethodResult::error(QStringLiteral("args"), QStringLiteral("uri is required")));
        return;
    }
    // Comes after the uri check, so an empty uri answers "args" even when no dispatcher exists.
    if (!HasPlatformDispatcher()) {
        reply(MethodResult::error(QStringLiteral("update_failed"), QStringLiteral("dispatcher unavailable")));
        return;
    }
    // Nothing is downloaded or run, so the answer needs no worker thread.
    CompletePackageUpdate(std::move(reply), RunPackageUpdate(uri));
}

} // namespace orvane
