#pragma once

// Measures the memory the process uses while the language model shapes a note: one reading of
// the device statistics at the start and one every 15 seconds, keeping the highest footprint and
// the lowest available memory. Stopping writes one diagnostic line to the console (not to the
// event log); the readings stay for the capture statistics.
//
//   MemProbe probe;
//   probe.start();
//   ... shape the note ...
//   probe.stop();
//   stats.peakMemoryBytes = probe.peakFootprintBytes();

#include "core/app/device_stats.h"
#include "platform/time/timers.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class MemProbe
{
public:
    /// Gives one reading of the device statistics, or none.
    using Reader = std::function<QCoro::Task<std::optional<DeviceStatsSnapshot>>()>;

    /// How often the probe samples while running.
    static constexpr std::chrono::milliseconds kInterval{15000};

    /// A probe reading through `reader` (the host's device statistics by default).
    explicit MemProbe(Reader reader = &DeviceStats::read);
    ~MemProbe();
    MemProbe(const MemProbe &) = delete;
    MemProbe &operator=(const MemProbe &) = delete;

    /// Samples now and then every 15 s. Nothing while running.
    void start();
    /// Stops sampling and writes the console line. Nothing unless running.
    void stop();
    bool isRunning() const;

    /// The highest physical footprint of the process seen; 0 while none was reported.
    qint64 peakFootprintBytes() const;
    /// The lowest available memory seen; -1 while none was reported.
    qint64 minAvailableBytes() const;

    /// The console line stop writes: the peak in whole MB and, when one was reported, the
    /// minimum available memory.
    QString summary() const;

private:
    struct State;
    static QCoro::Task<void> _sample(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    TimerHandle m_timer;
};

} // namespace orvane
