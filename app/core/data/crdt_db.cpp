#include "core/data/crdt_db.h"

#include "core/data/executor_api.h"
#include "platform/db/db_connection.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane {

CrdtDb::CrdtDb(DbConnection &connection)
    : Merrow(std::make_unique<ExecutorApi>(connection))
    , m_connection(connection)
{
}

QCoro::Task<QStringList> CrdtDb::getTables()
{
    // Copies: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty the
    // cache.
    if (m_tables)
        co_return QStringList(*m_tables);
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto listing = api().query(u"SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s);
    const SqlRows rows = co_await listing;
    QStringList tables;
    for (const auto &row : rows) {
        const QString name = row.value(u"name"_s).toString();
        auto probing = api().query(u"SELECT 1 FROM pragma_table_info(?1) WHERE name = 'modified'"_s, {name});
        const SqlRows modified = co_await probing;
        if (!modified.isEmpty())
            tables.append(name);
    }
    if (!m_tables)
        m_tables = tables;
    co_return QStringList(*m_tables);
}

QCoro::Task<QStringList> CrdtDb::getTableKeys(QString table)
{
    auto reading = api().query(u"SELECT name FROM pragma_table_info(?1) WHERE pk > 0"_s, {table});
    const SqlRows rows = co_await reading;
    QStringList keys;
    for (const auto &row : rows)
        keys.append(row.value(u"name"_s).toString());
    co_return keys;
}

} // namespace orvane
