#include "merrow/crdt_executor.h"

#include "merrow/sql_util.h"

namespace orvane {

QCoro::Task<SqlRows> CrdtExecutor::query(QString sql, QVariantList arguments)
{
    co_return co_await api().query(SqlUtil::transformAutomaticExplicitSql(sql), std::move(arguments));
}

} // namespace orvane
