#pragma once

// The replicated store's connection contract over the SQL access layer: either the plain
// connection itself or one open transaction of it.

#include "merrow/database_api.h"
#include "platform/db/db_executor.h"

namespace orvane {

class DbConnection;

class ExecutorApi final : public DatabaseApi
{
public:
    /// Runs on the plain connection; batches are the connection's own.
    explicit ExecutorApi(DbConnection &connection);
    /// Runs on an open transaction (`executor` is the one its body received); a batch becomes a
    /// savepoint of it.
    explicit ExecutorApi(DbExecutor &executor);

    /// Runs a query with its arguments; the rows keep the statement's column order.
    QCoro::Task<SqlRows> query(QString sql, QVariantList arguments = {}) override;
    /// Runs one statement with its arguments; a text holding a further statement is refused
    /// before anything runs. Its change counts are not needed by the store.
    QCoro::Task<> execute(QString sql, QVariantList arguments = {}) override;
    /// Runs `body` in a transaction of the connection (a savepoint inside a transaction) with an
    /// ExecutorApi bound to it.
    QCoro::Task<> transaction(TransactionBody body) override;
    /// Lets `body` queue statements, then runs them in order in one transaction, keeping none of
    /// their results: all of them or none.
    QCoro::Task<> executeBatch(BatchBody body) override;

private:
    DbExecutor &m_executor;
    // Set only over the plain connection, which alone has batches.
    DbConnection *m_connection = nullptr;
};

} // namespace orvane
