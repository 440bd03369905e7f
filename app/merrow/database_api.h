#pragma once

// The connection contract of the replicated store: what Merrow and its executors need of the
// SQL access layer. The access layer's connection runs statements in order on its worker; these
// calls only await it.

#include "platform/db/sql_row.h"

#include <QCoroTask>
#include <QString>
#include <QVariantList>

#include <functional>

namespace orvane {

/// Queues statements of a batch; they run when the batch commits.
class WriteApi
{
public:
    virtual ~WriteApi() = default;
    /// Queues `sql` with its positional `arguments`.
    virtual void execute(const QString &sql, const QVariantList &arguments = {}) = 0;
};

class DatabaseApi
{
public:
    /// The body of a transaction; it receives the API bound to the open transaction.
    using TransactionBody = std::function<QCoro::Task<>(DatabaseApi &)>;
    /// The body of a batch; it queues the batch's statements.
    using BatchBody = std::function<void(WriteApi &)>;

    virtual ~DatabaseApi() = default;

    /// Runs a query; the rows keep the statement's column order. Throws SqlException.
    virtual QCoro::Task<SqlRows> query(QString sql, QVariantList arguments = {}) = 0;
    /// Runs one statement; a text that holds a further one is refused before anything runs.
    /// Throws SqlException.
    virtual QCoro::Task<> execute(QString sql, QVariantList arguments = {}) = 0;
    /// Runs `body` in a transaction and commits it; when the body or a statement fails, the
    /// transaction is rolled back and the failure passes on.
    virtual QCoro::Task<> transaction(TransactionBody body) = 0;
    /// Runs the statements that `body` queues in one transaction, in order, after the body
    /// returns; nothing of the batch stays when one of them fails.
    virtual QCoro::Task<> executeBatch(BatchBody body) = 0;
};

} // namespace orvane
