#include "core/sync/client_build.h"

#include <QCoreApplication>

namespace orvane {

QCoro::Task<VersionRecord> platformVersionRecord()
{
    const QString text = QCoreApplication::applicationVersion();
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    if (plus < 0)
        co_return VersionRecord{text, QString()};
    co_return VersionRecord{text.left(plus), text.mid(plus + 1)};
}

qint64 normalizedBuildOf(const VersionRecord &record)
{
    bool ok = false;
    const qint64 build = record.buildNumber.toLongLong(&ok, 10);
    return ok ? build : 0;
}

QCoro::Task<bool> storeGovernedInstall()
{
    co_return false;
}

} // namespace orvane
