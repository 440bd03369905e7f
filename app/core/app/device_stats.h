#pragma once

// Device statistics read from the host: memory, battery, computer name and operating-system
// version, for the capture statistics and the memory readings.

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace orvane {

/// One reading; every field is absent when the host could not tell it.
struct DeviceStatsSnapshot {
    /// Battery charge, percent.
    std::optional<int> batteryLevel;
    /// Battery temperature, degrees Celsius.
    std::optional<double> batteryTemperatureC;
    std::optional<QString> deviceModel;
    std::optional<QString> osVersion;
    /// Total physical memory.
    std::optional<qint64> physicalMemoryBytes;
    /// The process's private memory.
    std::optional<qint64> physFootprintBytes;
    /// Memory still available to the process.
    std::optional<qint64> availableBytes;

    bool operator==(const DeviceStatsSnapshot &) const = default;
};

class DeviceStats
{
public:
    DeviceStats() = delete;

    /// The host channel of the statistics.
    static QString channelName() { return QStringLiteral("app.orvane/device_stats"); }

    /// Asks the host for a reading. None when the host does not answer, answers nothing, or sends
    /// a value of the wrong kind. Never throws.
    static QCoro::Task<std::optional<DeviceStatsSnapshot>> read();

    /// The snapshot in a host answer; none for an empty answer. Throws ChannelValueException for
    /// an answer that is not a map or holds a value of the wrong kind.
    static std::optional<DeviceStatsSnapshot> parse(const QVariant &answer);
};

} // namespace orvane
