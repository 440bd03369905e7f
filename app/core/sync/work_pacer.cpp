#include "core/sync/work_pacer.h"

#include <QCoroTimer>

namespace orvane {

WorkPacer::WorkPacer(std::chrono::microseconds budget)
    : m_budget(budget)
{
}

void WorkPacer::restart()
{
    m_stopwatch.reset();
    m_stopwatch.start();
}

bool WorkPacer::isDue() const
{
    return m_stopwatch.elapsedMicros() >= m_budget.count();
}

QCoro::Task<void> WorkPacer::pace()
{
    if (!isDue())
        co_return;
    auto yielding = yieldToEventLoop();
    co_await yielding;
    restart();
}

QCoro::Task<void> WorkPacer::yieldToEventLoop()
{
    // A real zero-length timer, not the app's Timers: fake timers in tests would hold it back
    // until the test moves time on.
    auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await sleeping;
}

} // namespace orvane
