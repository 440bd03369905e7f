#include "merrow/crdt_table_executor.h"

#include "merrow/clock_stamping.h"
#include "platform/sql/sql_writer.h"

namespace orvane {

QCoro::Task<> CrdtTableExecutor::run(sql::Statement statement, QString sql, QVariantList)
{
    if (auto *create = std::get_if<sql::CreateTableStatement>(&statement.node)) {
        ClockStamping::addClockColumns(*create);
        co_await api().execute(sql::writeSql(statement));
        co_return;
    }
    co_await api().execute(std::move(sql));
}

QCoro::Task<> CrdtTableExecutor::runUnparsed(QString sql, QVariantList)
{
    co_await api().execute(std::move(sql));
}

} // namespace orvane
