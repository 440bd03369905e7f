/*
 * Supplies the running build's version, converted from compiled-in UTF-16 constants, and its build
 * number as an integer.
 */
#include "core/sync/client_build.h"

#include "core/sync/build_version.h"

namespace orvane {

QCoro::Task<VersionRecord> platformVersionRecord()
{
    co_return VersionRecord{QString::fromUtf16(kBuildVersion), QString::fromUtf16(kBuildNumber)};
}

qint64 normalizedBuildOf(const VersionRecord &record)
{
    bool ok = false;
    // The whole text must be numeric: "12a" gives 0, not 12.
    const qint64 build = record.buildNumber.toLongLong(&ok, 10);
    return ok ? build : 0;
}

QCoro::Task<bool> storeGovernedInstall()
{
    co_return false;
}

} // namespace orvane
