/*
 * Answers "read" before returning, on the calling thread, with figures from the default procfs and
 * sysfs folders.
 */
#include "channels/device_stats_channel.h"

#include "channels/device_stats.h"

namespace orvane {

void HandleDeviceStatsCall(const MethodCall &call, MethodReply reply)
{
    if (call.method != QLatin1String("read")) {
        reply(MethodResult::notImplemented());
        return;
    }
    reply(MethodResult::success(ReadDeviceStats()));
}

} // namespace orvane
