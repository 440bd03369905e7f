#pragma once

#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/device_stats` ("read").
void HandleDeviceStatsCall(const MethodCall &call, MethodReply reply);

} // namespace orvane
