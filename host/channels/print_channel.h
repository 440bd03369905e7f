#pragma once

#include "channels/method_call.h"

class QWindow;

namespace orvane {
class BinaryMessenger;
class HostChannel;
class PrintPopup;

/// Registers `app.orvane/print` on `messenger` with `owner` as the owner of its print windows
/// (may be null). Registering again replaces the channel and the owner.
void RegisterPrintChannel(BinaryMessenger *messenger, QWindow *owner);

/// Removes the print channel's handler and forgets the channel and the owner.
void ReleasePrintChannel();

/// The print channel while it is registered, else null.
HostChannel *PrintChannel();

/// The owner of the print windows, null when none was given or it is gone.
QWindow *PrintOwnerWindow();

/// The print window that refuses other prints with "busy", null when none.
PrintPopup *CurrentPrintPopup();

/// Answers the calls on `app.orvane/print` ("printHtml").
void HandlePrintCall(const MethodCall &call, MethodReply reply);

} // namespace orvane
