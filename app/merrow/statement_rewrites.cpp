/*
 * Keeps rewritten statements in two bounded caches: finished writes are handed in by the caller,
 * while reads are numbered here when first asked for.
 */
#include "merrow/statement_rewrites.h"

#include "merrow/sql_util.h"

namespace orvane {

StatementRewrites::StatementRewrites(qsizetype capacity)
    : m_writes(capacity)
    , m_reads(capacity)
{
}

const StatementRewrites::Write *StatementRewrites::write(const QString &sql, qsizetype argumentCount) const
{
    return m_writes.object({sql, argumentCount});
}

void StatementRewrites::keepWrite(const QString &sql, qsizetype argumentCount, Write rewrite)
{
    m_writes.insert({sql, argumentCount}, new Write(std::move(rewrite)));
}

QString StatementRewrites::read(const QString &sql)
{
    if (const QString *known = m_reads.object(sql))
        return *known;
    QString numbered = SqlUtil::transformAutomaticExplicitSql(sql);
    // The cache owns this copy and may evict it, so the caller gets the local string.
    m_reads.insert(sql, new QString(numbered));
    return numbered;
}

} // namespace orvane
