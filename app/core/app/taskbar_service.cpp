/*
 * Passes the recording flag to the host's taskbar channel as an "on" argument and awaits the call.
 */
#include "core/app/taskbar_service.h"

#include "core/app/host_call.h"

#include <QVariantMap>

namespace orvane {

QCoro::Task<void> TaskbarService::setRecording(bool on)
{
    auto call = tryCallHost(channelName(), QStringLiteral("setRecording"), QVariantMap{{QStringLiteral("on"), on}});
    co_await std::move(call);
}

} // namespace orvane
