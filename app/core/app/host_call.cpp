/*
 * Sends one method call over the current app messenger and returns the host's answer; the second
 * form wraps the first and turns whatever it throws into an empty result.
 */
#include "core/app/host_call.h"

#include "platform/channels/app_messenger.h"
#include "platform/channels/method_channel.h"

namespace orvane {

QCoro::Task<QVariant> callHost(QString channel, QString method, QVariant arguments)
{
    MethodChannel host(channel, AppMessenger::current());
    auto call = host.invokeMethod(method, arguments);
    QVariant answer = co_await std::move(call);
    co_return answer;
}

QCoro::Task<std::optional<QVariant>> tryCallHost(QString channel, QString method, QVariant arguments)
{
    try {
        auto call = callHost(std::move(channel), std::move(method), std::move(arguments));
        // Awaited inside the try, because a task rethrows its exception at the await.
        QVariant answer = co_await std::move(call);
        co_return answer;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace orvane
