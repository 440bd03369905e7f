#pragma once

#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/clipboard` ("hasImage").
void HandleClipboardCall(const MethodCall &call, MethodReply reply);

} // namespace orvane
