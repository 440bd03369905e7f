#include "platform/time/fake_timers.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace orvane {

struct FakeTimers::Entry final : TimerTicket {
    qint64 due = 0;
    qint64 period = 0;
    bool repeating = false;
    quint64 sequence = 0;
    bool hasContext = false;
    QPointer<QObject> context;
    Callback callback;
    bool active = true;

    void cancel() override { active = false; }
    bool isActive() const override { return active && (!hasContext || context); }
};

FakeTimers::FakeTimers(FakeClock &clock)
    : m_clock(&clock)
{
    if (clock.m_timers)
        throw std::logic_error("FakeTimers: the clock already drives other timers");
    clock.m_timers = this;
}

FakeTimers::~FakeTimers()
{
    detach();
    for (const auto &entry : m_entries)
        entry->active = false; // handles may outlive us
}

void FakeTimers::detach()
{
    if (m_clock && m_clock->m_timers == this)
        m_clock->m_timers = nullptr;
    m_clock = nullptr;
}

int FakeTimers::pendingCount() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const auto &e) { return e->isActive(); }));
}

std::shared_ptr<TimerTicket> FakeTimers::start(std::chrono::milliseconds interval, bool repeating, QObject *context,
                                               Callback callback)
{
    prune();
    auto entry = std::make_shared<Entry>();
    // A repeating timer of 0 ms would fire forever within one advance; a real one waits for the
    // event loop between runs, which 1 ms stands in for.
    const qint64 ms = std::max<qint64>(interval.count(), repeating ? 1 : 0);
    entry->period = ms * 1000;
    entry->due = m_elapsed + entry->period;
    entry->repeating = repeating;
    entry->sequence = m_nextSequence++;
    entry->hasContext = context != nullptr;
    entry->context = context;
    entry->callback = std::move(callback);
    m_entries.push_back(entry);
    return entry;
}

std::shared_ptr<FakeTimers::Entry> FakeTimers::nextDue(qint64 until) const
{
    std::shared_ptr<Entry> best;
    for (const auto &entry : m_entries) {
        if (!entry->isActive() || entry->due > until)
            continue;
        if (!best || entry->due < best->due || (entry->due == best->due && entry->sequence < best->sequence))
            best = entry;
    }
    return best;
}

void FakeTimers::run(qint64 micros)
{
    if (!m_clock)
        return;
    const qint64 target = m_elapsed + micros;
    while (auto entry = nextDue(target)) {
        // A nested advance from a callback may already have gone past this due time.
        if (entry->due > m_elapsed) {
            m_clock->step(entry->due - m_elapsed);
            m_elapsed = entry->due;
        }
        if (entry->repeating) {
            entry->due += entry->period;
            entry->sequence = m_nextSequence++;
        } else {
            entry->active = false;
        }
        entry->callback(); // `entry` keeps the callback alive even if its handle goes now
        if (!m_clock)
            return; // the callback destroyed the clock
    }
    if (target > m_elapsed) {
        m_clock->step(target - m_elapsed);
        m_elapsed = target;
    }
    prune();
}

void FakeTimers::prune()
{
    std::erase_if(m_entries, [](const auto &e) { return !e->isActive(); });
}

} // namespace orvane
