#include "support/ui/test_clock.h"

#include <QCoreApplication>
#include <QEvent>

namespace orvane::test {

TestClock::TestClock(qint64 startMicros, int localOffsetSeconds)
    : m_time(startMicros, localOffsetSeconds)
{
}

void TestClock::advance(std::chrono::milliseconds by)
{
    settle();
    m_time.advance(by);
    settle();
}

void TestClock::settle()
{
    // Twice: work posted by the first pass (deferred deletes, queued signals) runs in the second.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace orvane::test
