#pragma once

#include "channels/hresult.h"
#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/updater` ("applyPackageUpdate").
void HandleUpdaterCall(const MethodCall &call, MethodReply reply);

/// Installs the package at `uri` in place. Linux has no such install: the release manifest
/// carries no signature, and a download that cannot be verified must never be installed, so the
/// answer is always kENotImpl and the app keeps offering the update as a download.
HResult RunPackageUpdate(const QString &uri);

/// Answers `reply` for `result`: a failure as the error "update_failed" with the code written by
/// FormatHResult, anything else as success with null.
void CompletePackageUpdate(MethodReply reply, HResult result);

} // namespace orvane
