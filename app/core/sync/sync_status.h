#pragma once

// What the sync controller publishes for the library's sync banner and the account settings
// page: the phase, when the last pass of this run succeeded, the message of an error, and
// whether the first pass since sync became available is running.

#include <QString>

#include <optional>

namespace orvane {

/// The settings page relies on the order of the last three.
enum class SyncPhase {
    disabled,
    idle,
    syncing,
    offline,
    error,
};

struct SyncStatus {
    SyncPhase phase = SyncPhase::disabled;
    /// Wall-clock time (µs since the epoch, UTC) at which the last successful pass of this run
    /// ended; none before the first one.
    std::optional<qint64> lastSyncedMicros;
    /// Set only with the phase error.
    std::optional<QString> message;
    /// True only while the first pass since sync last became available is running.
    bool firstRun = false;

    bool operator==(const SyncStatus &) const = default;
};

} // namespace orvane
