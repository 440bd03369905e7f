#include "channels/processing_channel.h"

#include "channels/channel_arguments.h"
#include "channels/keep_awake.h"

namespace orvane {

void HandleProcessingCall(const MethodCall &call, MethodReply reply)
{
    if (call.method == QLatin1String("keepScreenOn")) {
        KeepAwake::instance().set(GetBoolArgument(call, QStringLiteral("on")));
        reply(MethodResult::success());
    } else if (call.method == QLatin1String("start") || call.method == QLatin1String("stop")) {
        // The desktop shows nothing for a running job; the title and body are not read.
        reply(MethodResult::success());
    } else {
        reply(MethodResult::notImplemented());
    }
}

} // namespace orvane
