#include "platform/db/statement_cache.h"

namespace orvane {

bool StatementCache::isCacheable(const QString &sql)
{
    qsizetype start = 0;
    while (start < sql.size() && sql.at(start).isSpace())
        ++start;
    return !QStringView(sql).sliced(start).startsWith(u"PRAGMA", Qt::CaseInsensitive);
}

} // namespace orvane
