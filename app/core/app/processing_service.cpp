/*
 * Passes the processing state to the host over one channel. Each method awaits its tryCallHost
 * attempt, so a caller that awaits it resumes after the attempt has ended; start sends the two
 * texts, keepScreenOn its flag, and stop no arguments.
 */
#include "core/app/processing_service.h"

#include "core/app/host_call.h"

#include <QVariantMap>

namespace orvane {

QCoro::Task<void> ProcessingService::start()
{
    auto call = tryCallHost(channelName(), QStringLiteral("start"),
                            QVariantMap{{QStringLiteral("title"), title()}, {QStringLiteral("body"), body()}});
    co_await std::move(call);
}

QCoro::Task<void> ProcessingService::stop()
{
    auto call = tryCallHost(channelName(), QStringLiteral("stop"));
    co_await std::move(call);
}

QCoro::Task<void> ProcessingService::keepScreenOn(bool on)
{
    auto call = tryCallHost(channelName(), QStringLiteral("keepScreenOn"), QVariantMap{{QStringLiteral("on"), on}});
    co_await std::move(call);
}

} // namespace orvane
