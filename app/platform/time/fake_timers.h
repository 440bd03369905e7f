#pragma once

// Timers for tests, driven by a FakeClock: nothing fires until the test calls advance on the
// clock, which then fires every timer due up to the new time in due order (ties in start order),
// moving the clock to each due time first. Timers started by a callback fire in the same advance
// when they fall due within it. Nothing sleeps and no event loop is needed.

#include "platform/time/fake_clock.h"
#include "platform/time/timers.h"

#include <vector>

namespace orvane {

class FakeTimers final : public Timers
{
public:
    /// Attaches to `clock` (one FakeTimers per clock); detaches on destruction.
    explicit FakeTimers(FakeClock &clock);
    ~FakeTimers() override;
    FakeTimers(const FakeTimers &) = delete;
    FakeTimers &operator=(const FakeTimers &) = delete;

    /// Number of timers still due (not cancelled, not fired single shots, context alive).
    int pendingCount() const;

protected:
    std::shared_ptr<TimerTicket> start(std::chrono::milliseconds interval, bool repeating, QObject *context,
                                       Callback callback) override;

private:
    friend class FakeClock;
    struct Entry;

    void run(qint64 micros);
    void detach();
    std::shared_ptr<Entry> nextDue(qint64 until) const;
    void prune();

    FakeClock *m_clock;
    qint64 m_elapsed = 0; // timer time, which setNowMicros does not move
    quint64 m_nextSequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace orvane
