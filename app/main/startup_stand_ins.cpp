#include "main/startup_stand_ins.h"

namespace orvane {

QCoro::Task<void> initLanguageModelRuntimeStandIn()
{
    co_return;
}

} // namespace orvane
