#include "merrow/crdt_executor.h"

#include "merrow/sql_util.h"

namespace orvane {

QCoro::Task<SqlRows> CrdtExecutor::query(QString sql, QVariantList arguments)
{
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    QString numbered = rewrites() ? rewrites()->read(sql) : SqlUtil::transformAutomaticExplicitSql(sql);
    auto reading = api().query(std::move(numbered), std::move(arguments));
    co_return co_await reading;
}

} // namespace orvane
