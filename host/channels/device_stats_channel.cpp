#include "channels/device_stats_channel.h"

namespace orvane {

void HandleDeviceStatsCall(const MethodCall &call, MethodReply reply)
{
    Q_UNUSED(call);
    // Not served on this platform yet: every method answers as not implemented.
    reply(MethodResult::notImplemented());
}

} // namespace orvane
