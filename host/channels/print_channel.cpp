#include "channels/print_channel.h"

#include "channels/host_channel.h"

#include <QPointer>
#include <QWindow>

#include <memory>

namespace orvane {

namespace {
// Window thread only.
struct PrintChannelState {
    QPointer<QWindow> owner;
    std::unique_ptr<HostChannel> channel;
};

PrintChannelState &state()
{
    static PrintChannelState s;
    return s;
}
} // namespace

void RegisterPrintChannel(BinaryMessenger *messenger, QWindow *owner)
{
    auto &s = state();
    if (s.channel)
        s.channel->clearHandler();
    s.owner = owner;
    s.channel = std::make_unique<HostChannel>(messenger, QStringLiteral("app.orvane/print"));
    s.channel->setHandler(HandlePrintCall);
}

void ReleasePrintChannel()
{
    auto &s = state();
    if (s.channel)
        s.channel->clearHandler();
    s.channel.reset();
    s.owner = nullptr;
}

HostChannel *PrintChannel()
{
    return state().channel.get();
}

QWindow *PrintOwnerWindow()
{
    return state().owner;
}

void HandlePrintCall(const MethodCall &call, MethodReply reply)
{
    Q_UNUSED(call);
    // Not served on this platform yet: every method answers as not implemented.
    reply(MethodResult::notImplemented());
}

} // namespace orvane
