#pragma once

#include "channels/method_call.h"

#include <QString>

namespace orvane {
class BinaryMessenger;

/// One named method channel on the host side of the messenger. Window thread only.
class HostChannel
{
public:
    /// A channel `name` on `messenger`, which must outlive it. Installs nothing yet.
    HostChannel(BinaryMessenger *messenger, QString name);

    /// The channel's name, e.g. "app.orvane/processing".
    QString name() const { return m_name; }

    /// Routes every call on this channel to `handler`, replacing any earlier handler.
    void setHandler(HostMethodHandler handler);

    /// Removes the handler: calls are then answered as not implemented by the messenger.
    void clearHandler();

    /// Calls `method` on the app's side of this channel; `reply` may be empty when no answer is
    /// wanted.
    void invokeMethod(const QString &method, const QVariant &arguments, MethodReply reply = {});

private:
    BinaryMessenger *m_messenger;
    QString m_name;
};

} // namespace orvane
