#pragma once

#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/updater` ("applyPackageUpdate").
void HandleUpdaterCall(const MethodCall &call, MethodReply reply);

} // namespace orvane
