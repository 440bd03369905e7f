/*
 * Placeholder start-up operations: the coroutines complete at once without failing, and the client
 * build is 0.
 */
#include "main/startup_stand_ins.h"

namespace orvane {

QCoro::Task<void> initLanguageModelRuntimeStandIn()
{
    co_return;
}

QCoro::Task<void> loadClientBuildStandIn()
{
    co_return;
}

qint64 clientBuildStandIn()
{
    return 0;
}

QCoro::Task<void> registerNotificationActivationStandIn()
{
    co_return;
}

} // namespace orvane
