#include "core/data/executor_api.h"

#include "core/data/batch_api.h"
#include "platform/db/db_connection.h"

namespace orvane {

namespace {

// Free coroutines taking their parameters by value: a capturing coroutine lambda would lose its
// closure before it finished.
QCoro::Task<> runBound(DbExecutor &open, DatabaseApi::TransactionBody body)
{
    ExecutorApi bound(open);
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto running = body(bound);
    co_await running;
}

} // namespace

ExecutorApi::ExecutorApi(DbConnection &connection)
    : m_executor(connection)
    , m_connection(&connection)
{
}

ExecutorApi::ExecutorApi(DbExecutor &executor)
    : m_executor(executor)
{
}

QCoro::Task<SqlRows> ExecutorApi::query(QString sql, QVariantList arguments)
{
    auto reading = m_executor.query(std::move(sql), std::move(arguments));
    co_return co_await reading;
}

QCoro::Task<> ExecutorApi::execute(QString sql, QVariantList arguments)
{
    // One statement per call: the store passes on text its parser could not read, and a second
    // statement in it would run without a clock stamp.
    auto running = m_executor.executeOne(std::move(sql), std::move(arguments));
    co_await running;
}

QCoro::Task<> ExecutorApi::transaction(TransactionBody body)
{
    DbExecutor::TransactionBody bound = [body = std::move(body)](DbExecutor &open) { return runBound(open, body); };
    auto running = m_executor.transaction(std::move(bound));
    co_await running;
}

QCoro::Task<> ExecutorApi::executeBatch(BatchBody body)
{
    if (m_connection) {
        auto running = m_connection->executeBatch([body = std::move(body)](DbBatch &batch) {
            BatchApi queue(batch);
            body(queue);
        });
        co_await running;
        co_return;
    }
    // Inside a transaction the batch is a savepoint, so it still lands whole or not at all; it
    // goes to the worker as one call.
    DbBatch batch;
    BatchApi queue(batch);
    body(queue);
    auto running = m_executor.executeAll(batch.takeStatements());
    co_await running;
}

} // namespace orvane
