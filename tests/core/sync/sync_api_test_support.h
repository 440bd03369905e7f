#pragma once

// Helpers of the sync client tests: the client build the requests announce, the typed error a
// call throws, and the parts of a multipart request.

#include "core/sync/client_build.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "raw_http_server.h"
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

/// The parts of a multipart/form-data body: the Content-Disposition line and the bytes of each.
inline QList<QPair<QByteArray, QByteArray>> formParts(const RawRequest &request)
{
    const QByteArray type = request.header("Content-Type");
    const QByteArray boundary = "--" + type.mid(type.indexOf("boundary=") + 9).replace("\"", "");
    QList<QPair<QByteArray, QByteArray>> parts;
    qsizetype at = request.body.indexOf(boundary);
    while (at >= 0) {
        const qsizetype start = at + boundary.size();
        if (request.body.mid(start, 2) == "--")
            break;
        const qsizetype next = request.body.indexOf(boundary, start);
        if (next < 0)
            break;
        const QByteArray part = request.body.mid(start + 2, next - start - 4);
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        QByteArray disposition;
        for (const QByteArray &line : part.left(headEnd).split('\n')) {
            if (line.trimmed().toLower().startsWith("content-disposition:"))
                disposition = line.mid(line.indexOf(':') + 1).trimmed();
        }
        parts.append({disposition, part.mid(headEnd + 4)});
        at = next;
    }
    return parts;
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
