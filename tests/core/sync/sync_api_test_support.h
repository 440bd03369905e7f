#pragma once

// Helpers of the sync client tests: the client build the requests announce, and the typed error
// a call throws.

#include "core/sync/client_build.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvane::test {

inline QCoro::Task<VersionRecord> versionWithBuild(QString build)
{
    co_return VersionRecord{QStringLiteral("1.0.0"), build};
}

/// Makes the client announce `build` as its build number.
inline void setClientBuild(const QString &build)
{
    syncWait(SyncApi::loadClientBuild([build] { return versionWithBuild(build); }));
}

/// Runs `call` and returns the SyncApiException it throws; fails the test when it throws nothing
/// or something else.
inline SyncApiException apiError(const std::function<void()> &call)
{
    try {
        call();
    } catch (const SyncApiException &error) {
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "expected SyncApiException, got " << error.what();
        return SyncApiException(-1, {});
    }
    ADD_FAILURE() << "expected SyncApiException, nothing thrown";
    return SyncApiException(-1, {});
}

} // namespace orvane::test
