/*
 * Moves fake time on, through the attached timers when there are any.
 */
#include "platform/time/fake_clock.h"

#include "platform/time/fake_timers.h"

#include <stdexcept>

namespace orvane {

FakeClock::FakeClock(qint64 startMicros, int localOffsetSeconds)
    : m_now(startMicros)
    , m_localOffset(localOffsetSeconds)
{
}

FakeClock::~FakeClock()
{
    // Clears the timers' pointer to this clock, so a run still in progress stops after its
    // callback.
    if (m_timers)
        m_timers->detach();
}

void FakeClock::advance(std::chrono::microseconds by)
{
    if (by.count() < 0)
        throw std::invalid_argument("FakeClock::advance: time only moves forward; use setNowMicros to go back");
    if (m_timers)
        m_timers->run(by.count());
    else
        step(by.count());
}

} // namespace orvane
