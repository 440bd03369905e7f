#pragma once

// The running application's version record and the build number that every account-service
// request and the start-up log line carry.

#include <QCoroTask>
#include <QString>

#include <functional>

namespace orvane {

/// The application's version as the platform reports it.
struct VersionRecord {
    /// The display version, e.g. "1.4.0".
    QString version;
    /// The build number as text; it may be empty or not numeric.
    QString buildNumber;
};

/// Reads the version record; may throw.
using VersionReader = std::function<QCoro::Task<VersionRecord>()>;

/// The running application's version record: the project's version and build number as the
/// build configured them (kBuildVersion, kBuildNumber).
QCoro::Task<VersionRecord> platformVersionRecord();

/// The build number text parsed as a decimal integer; 0 when it is not a number.
qint64 normalizedBuildOf(const VersionRecord &record);

/// Whether an app store governs the updates of this installation: never on this platform.
QCoro::Task<bool> storeGovernedInstall();

} // namespace orvane
