/*
 * Classifies SQL texts by their first keyword alone, which decides whether a prepared statement
 * may be kept and whether running the text must empty the cache.
 */
#include "platform/db/statement_cache.h"

namespace orvane {

namespace {

// The first keyword of a statement text, past white space and comments.
QStringView firstKeyword(QStringView sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        if (sql.at(i).isSpace()) {
            ++i;
        } else if (sql.sliced(i).startsWith(u"--")) {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (sql.sliced(i).startsWith(u"/*")) {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < n && sql.at(end).isLetter())
        ++end;
    return sql.sliced(i, end - i);
}

} // namespace

bool StatementCache::isCacheable(const QString &sql)
{
    return firstKeyword(sql).compare(u"PRAGMA", Qt::CaseInsensitive) != 0 && !changesSchema(sql);
}

bool StatementCache::changesSchema(QStringView sql)
{
    const QStringView keyword = firstKeyword(sql);
    return keyword.compare(u"CREATE", Qt::CaseInsensitive) == 0 || keyword.compare(u"DROP", Qt::CaseInsensitive) == 0
           || keyword.compare(u"ALTER", Qt::CaseInsensitive) == 0;
}

} // namespace orvane
