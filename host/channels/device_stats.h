#pragma once

// The figures behind `app.orvane/device_stats` "read", taken from procfs, sysfs and the kernel.
// Each figure is read on its own; one that cannot be read leaves its key out of the map.

#include <QString>
#include <QVariantMap>

namespace orvane {

/// Where the figures come from; tests point these at folders of their own.
struct DeviceStatsSources {
    /// The procfs root: `meminfo` and `self/status` are read below it.
    QString procDir = QStringLiteral("/proc");
    /// The sysfs power-supply class: one folder per supply, with `type`, `scope` and `capacity`.
    QString powerSupplyDir = QStringLiteral("/sys/class/power_supply");
};

/// The statistics map: `physicalMemoryBytes` (MemTotal, 64-bit), `physFootprintBytes` (this
/// process's RssAnon, 64-bit), `deviceModel` (host name), `iosVersion` ("Linux", or "Linux (build
/// <kernel release>)" when the release is known; always present; the key is the one the app reads)
/// and `batteryLevel` (0–100, from the first system battery that reports a capacity).
QVariantMap ReadDeviceStats(const DeviceStatsSources &sources = {});

} // namespace orvane
