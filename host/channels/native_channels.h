#pragma once

// The host's side of the native method channels: registration in a fixed order, and the
// process-wide state that the channel handlers reach. Everything here runs on the window thread.

#include <QStringList>

class QWindow;

namespace orvane {
class BinaryMessenger;
class HostChannel;

/// Starts the dispatcher when none exists, remembers `mainWindow` (may be null), installs the
/// seven host channels on `messenger` in their fixed order and then the print channel.
/// Registering again keeps the dispatcher, takes the new main window and replaces the channels.
/// `app.orvane/recording` gets no handler here.
void RegisterNativeChannels(BinaryMessenger *messenger, QWindow *mainWindow);

/// Removes every handler that registration installed, forgets the channels and the main window
/// and stops the dispatcher, dropping tasks not yet run. The host calls it before its engine goes.
void ShutdownNativeChannels();

/// The main window given at registration; null when none was given or it is gone.
QWindow *NativeMainWindow();

/// The registered host channel named `name` (the print channel included), else null.
HostChannel *NativeChannel(const QString &name);

/// Names of the registered channels in registration order.
QStringList RegisteredNativeChannels();

} // namespace orvane
