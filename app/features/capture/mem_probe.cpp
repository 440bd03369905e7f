/*
 * Samples the reader at start and on a repeating timer, folding each reading into two extremes in
 * a shared state block. The timer callback holds that block weakly and each sampling coroutine
 * holds it by value, so a reading that finishes after the probe is gone still has a block to write
 * to. Failed or empty readings leave the extremes as they were.
 */
#include "features/capture/mem_probe.h"

#include <QDebug>

namespace orvane {

struct MemProbe::State {
    Reader reader;
    bool running = false;
    qint64 peakFootprintBytes = 0;
    // Negative means that no value has been reported yet, so a genuine 0 is still recorded as the
    // lowest.
    qint64 minAvailableBytes = -1;
};

MemProbe::MemProbe(Reader reader)
    : m_state(std::make_shared<State>())
{
    m_state->reader = std::move(reader);
}

MemProbe::~MemProbe() = default;

void MemProbe::start()
{
    if (m_state->running)
        return;
    // The extremes are not cleared here, so a probe started again carries on from those of its
    // earlier runs.
    m_state->running = true;
    auto sampling = _sample(m_state);
    const std::weak_ptr<State> weak = m_state;
    m_timer = Timers::current().periodic(kInterval, nullptr, [weak] {
        if (const auto state = weak.lock()) {
            auto sampling = _sample(state);
        }
    });
}

void MemProbe::stop()
{
    if (!m_state->running)
        return;
    m_timer.cancel();
    m_state->running = false;
    qInfo().noquote() << summary();
}

bool MemProbe::isRunning() const
{
    return m_state->running;
}

qint64 MemProbe::peakFootprintBytes() const
{
    return m_state->peakFootprintBytes;
}

qint64 MemProbe::minAvailableBytes() const
{
    return m_state->minAvailableBytes;
}

QString MemProbe::summary() const
{
    // The divisions by this drop the fraction: 1572864 bytes print as 1 MB.
    constexpr qint64 kMiB = 1048576;
    QString line = QStringLiteral("[mem] peak footprint: %1 MB").arg(m_state->peakFootprintBytes / kMiB);
    if (m_state->minAvailableBytes >= 0)
        line += QStringLiteral("  min available: %1 MB  limit: 4096 MB").arg(m_state->minAvailableBytes / kMiB);
    return line;
}

QCoro::Task<void> MemProbe::_sample(std::shared_ptr<State> state)
{
    if (!state->reader)
        co_return;
    std::optional<DeviceStatsSnapshot> reading;
    try {
        auto readingTask = state->reader();
        reading = co_await std::move(readingTask);
    } catch (...) {
        co_return;
    }
    if (!reading)
        co_return;
    if (reading->physFootprintBytes && *reading->physFootprintBytes > state->peakFootprintBytes)
        state->peakFootprintBytes = *reading->physFootprintBytes;
    const std::optional<qint64> available = reading->availableBytes;
    if (available && (state->minAvailableBytes < 0 || *available < state->minAvailableBytes))
        state->minAvailableBytes = *available;
}

} // namespace orvane
