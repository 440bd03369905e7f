#pragma once

// The executor a transaction body receives. Its calls go straight to the worker, past the gate
// that its own transaction holds. It lives in the transaction's frame: a body must not keep it,
// or call it from work it leaves running, beyond its own completion.

#include "platform/db/db_executor.h"

namespace orvane {

class DbConnection;

class DbTransactionExecutor final : public DbExecutor
{
public:
    /// Begins the transaction (depth 0) or a savepoint (deeper), runs `body` with an executor
    /// bound to it, then commits or releases; when anything fails, rolls back to where it began
    /// and rethrows. The caller holds the gate.
    static QCoro::Task<void> run(DbConnection &connection, TransactionBody body, TransactionMode mode, int depth);

    QCoro::Task<SqlRows> query(QString sql, QVariantList args = {}) override;
    QCoro::Task<ExecResult> execute(QString sql, QVariantList args = {}) override;
    QCoro::Task<ExecResult> executeOne(QString sql, QVariantList args = {}) override;
    /// A savepoint around the statements, all in one call on the worker.
    QCoro::Task<void> executeAll(QList<DbBatch::Statement> statements) override;
    /// A nested transaction: a SAVEPOINT, released on success and rolled back to on failure.
    QCoro::Task<void> transaction(TransactionBody body, TransactionMode mode = TransactionMode::Deferred) override;

private:
    DbTransactionExecutor(DbConnection &connection, int depth);

    DbConnection *m_connection;
    int m_depth;
};

} // namespace orvane
