#pragma once

#include "channels/method_call.h"

#include <QString>

#include <functional>

class QWidget;
class QWindow;

namespace orvane {
class BinaryMessenger;
class HostChannel;
struct PrintWindowApi;

/// Before QApplication exists: shares OpenGL contexts, which the print window's browser engine
/// needs beside Qt Quick, so that the print library can still be opened at the first print.
void PrepareForPrintWindows();

/// Where the print channel gets its print windows: the print library (print/print_window_api.h),
/// opened at the first print and kept open; null with the loader's reason in `error` when it
/// cannot be opened, and the next print tries again. A program that links the print window itself
/// puts LinkedPrintWindowApi here.
using PrintWindowSource = std::function<const PrintWindowApi *(QString *error)>;
PrintWindowSource &PrintWindows();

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
QWidget *CurrentPrintPopup();

/// Answers the calls on `app.orvane/print` ("printHtml").
void HandlePrintCall(const MethodCall &call, MethodReply reply);

} // namespace orvane
