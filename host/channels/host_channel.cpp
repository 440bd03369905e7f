/*
 * Ties one channel name to the messenger in both directions. The handler is handed to the
 * messenger and not kept here, so destroying a HostChannel does not remove it; clearHandler does.
 */
#include "channels/host_channel.h"

#include "platform/channels/binary_messenger.h"

namespace orvane {

HostChannel::HostChannel(BinaryMessenger *messenger, QString name)
    : m_messenger(messenger)
    , m_name(std::move(name))
{
}

void HostChannel::setHandler(HostMethodHandler handler)
{
    // Wrapped in the lambda below, an empty handler would look set and throw when called.
    if (!handler) {
        clearHandler();
        return;
    }
    m_messenger->setHandler(m_name, [handler = std::move(handler)](const QString &method, const QVariant &arguments,
                                                                   MethodReply reply) {
        handler(MethodCall{method, arguments}, std::move(reply));
    });
}

void HostChannel::clearHandler()
{
    m_messenger->setHandler(m_name, {});
}

void HostChannel::invokeMethod(const QString &method, const QVariant &arguments, MethodReply reply)
{
    m_messenger->send(m_name, method, arguments, std::move(reply));
}

} // namespace orvane
