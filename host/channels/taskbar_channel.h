#pragma once

#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/taskbar` ("setRecording").
void HandleTaskbarCall(const MethodCall &call, MethodReply reply);

} // namespace orvane
