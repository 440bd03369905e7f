/*
 * Runs schema statements on the connection, changing only CREATE TABLE, whose text is written anew
 * from the extended tree. Any other text, parsed or not, passes through exactly as given, and the
 * arguments are ignored.
 */
#include "merrow/crdt_table_executor.h"

#include "merrow/clock_stamping.h"
#include "platform/sql/sql_writer.h"

namespace orvane {

QCoro::Task<> CrdtTableExecutor::run(sql::Statement statement, QString sql, QVariantList)
{
    if (auto *create = std::get_if<sql::CreateTableStatement>(&statement.node)) {
        ClockStamping::addClockColumns(*create);
        sql = sql::writeSql(statement);
    }
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto running = api().execute(std::move(sql));
    co_await running;
}

QCoro::Task<> CrdtTableExecutor::runUnparsed(QString sql, QVariantList)
{
    auto running = api().execute(std::move(sql));
    co_await running;
}

} // namespace orvane
