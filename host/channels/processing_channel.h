#pragma once

#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/processing` ("start", "stop", "keepScreenOn").
void HandleProcessingCall(const MethodCall &call, MethodReply reply);

} // namespace orvane
