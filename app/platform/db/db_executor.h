#pragma once

// What a caller can run SQL through: the open connection itself, or a transaction of it. The
// replicated store's connection contract wraps either one, so both share this interface.

#include "platform/db/db_batch.h"
#include "platform/db/sql_row.h"

#include <QCoroTask>
#include <QString>
#include <QVariantList>

#include <functional>

namespace orvane {

/// The outcome of a statement that is not read for its rows.
struct ExecResult {
    /// Rows inserted, updated or deleted directly by the statement (0 for any other statement).
    /// For a text with several statements, the sum over them.
    qint64 changes = 0;
    /// The connection's last inserted rowid after the statement (SQLite keeps it across calls).
    qint64 lastInsertRowId = 0;

    bool operator==(const ExecResult &) const = default;
};

/// How a transaction takes its lock (SQLite's BEGIN DEFERRED, IMMEDIATE or EXCLUSIVE).
enum class TransactionMode { Deferred, Immediate, Exclusive };

class DbExecutor
{
public:
    /// A transaction body: it gets an executor bound to the open transaction.
    using TransactionBody = std::function<QCoro::Task<void>(DbExecutor &)>;

    virtual ~DbExecutor() = default;

    /// Runs one statement and returns its rows, columns in the order the statement names them.
    /// `args` bind to the statement's placeholders (?, ?N, :name) by position.
    virtual QCoro::Task<SqlRows> query(QString sql, QVariantList args = {}) = 0;

    /// Runs a statement for its effect. Without arguments the text may hold several statements
    /// separated by semicolons; they run in order, each prepared after the previous one ran.
    virtual QCoro::Task<ExecResult> execute(QString sql, QVariantList args = {}) = 0;

    /// Runs exactly one statement for its effect, with or without arguments: a text that holds
    /// a further statement is refused (SqlException, SQLITE_MISUSE) before anything runs. For
    /// text that is passed on rather than written here.
    virtual QCoro::Task<ExecResult> executeOne(QString sql, QVariantList args = {}) = 0;

    /// Runs the statements in order as one call on the worker: all of them, or none when one fails
    /// (its SqlException is rethrown). On the connection this is a transaction of its own, inside
    /// a transaction a savepoint of it. Each text holds one statement inside a transaction; on the
    /// connection a text without arguments may hold several, as execute() allows.
    virtual QCoro::Task<void> executeAll(QList<DbBatch::Statement> statements) = 0;

    /// Runs `body` in a transaction: commits when it completes, rolls back and rethrows when it
    /// throws. Inside another transaction this is a savepoint and `mode` does not apply.
    virtual QCoro::Task<void> transaction(TransactionBody body,
                                          TransactionMode mode = TransactionMode::Deferred) = 0;

protected:
    DbExecutor() = default;
    DbExecutor(const DbExecutor &) = default;
    DbExecutor &operator=(const DbExecutor &) = default;
};

} // namespace orvane
