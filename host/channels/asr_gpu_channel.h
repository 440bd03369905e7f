#pragma once

#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/asr_gpu` ("enumerate", "configure").
void HandleAsrGpuCall(const MethodCall &call, MethodReply reply);

} // namespace orvane
