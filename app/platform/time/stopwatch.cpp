/*
 * Sums finished stretches in m_accumulated and reads the current one from the clock on demand.
 */
#include "platform/time/stopwatch.h"

#include "platform/time/clock.h"

#include <algorithm>

namespace orvane {

void Stopwatch::start()
{
    if (m_running)
        return;
    m_startedAt = Clock::current().nowMicros();
    m_running = true;
}

void Stopwatch::stop()
{
    if (!m_running)
        return;
    // Must come before m_running is cleared: elapsedMicros leaves out the current stretch once it
    // is false.
    m_accumulated = elapsedMicros();
    m_running = false;
}

void Stopwatch::reset()
{
    m_accumulated = 0;
    if (m_running)
        m_startedAt = Clock::current().nowMicros();
}

qint64 Stopwatch::elapsedMicros() const
{
    if (!m_running)
        return m_accumulated;
    return m_accumulated + std::max<qint64>(0, Clock::current().nowMicros() - m_startedAt);
}

} // namespace orvane
