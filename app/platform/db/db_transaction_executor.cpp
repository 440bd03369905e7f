/*
 * Runs a transaction body between a begin and a commit statement, or between a savepoint and its
 * release, and undoes the work when something fails. The body gets an executor whose calls bypass
 * the gate, and a nested transaction goes through the same run() one level deeper. The depth alone
 * decides between a real transaction (0) and a savepoint (1 and up). The gate must already be held
 * when the outermost run() starts.
 */
#include "platform/db/db_transaction_executor.h"

#include "platform/db/db_connection.h"
#include "platform/db/sqlite_connection.h"

namespace orvane {

namespace {

QString beginStatement(TransactionMode mode)
{
    switch (mode) {
    case TransactionMode::Immediate:
        return QStringLiteral("BEGIN IMMEDIATE");
    case TransactionMode::Exclusive:
        return QStringLiteral("BEGIN EXCLUSIVE");
    case TransactionMode::Deferred:
        break;
    }
    return QStringLiteral("BEGIN DEFERRED");
}

// Each nesting level has its own name, so depth 2 gives "orvane_savepoint_2" and cannot match the
// savepoint around it.
QString savepointName(int depth)
{
    return QStringLiteral("orvane_savepoint_%1").arg(depth);
}

} // namespace

DbTransactionExecutor::DbTransactionExecutor(DbConnection &connection, int depth)
    : m_connection(&connection)
    , m_depth(depth)
{
}

QCoro::Task<void> DbTransactionExecutor::run(DbConnection &connection, TransactionBody body, TransactionMode mode,
                                             int depth)
{
    const auto begin = depth == 0 ? beginStatement(mode) : QStringLiteral("SAVEPOINT ") + savepointName(depth);
    const auto finish = depth == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepointName(depth);
    // ROLLBACK TO undoes the changes but keeps the savepoint open, so RELEASE follows to remove
    // it. arg() replaces both %1 marks.
    const auto undo = depth == 0 ? QStringLiteral("ROLLBACK")
                                 : QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(savepointName(depth));

    // Calls are built before they are awaited; see db_connection.cpp.
    auto beginning = connection.call<void>([begin](SqliteConnection &sqlite) { sqlite.execute(begin); },
                                           DbRoute::Direct);
    // A failure here leaves run() before the try block: nothing was opened, so nothing is rolled
    // back.
    co_await beginning;

    DbTransactionExecutor executor(connection, depth);
    std::exception_ptr failure;
    try {
        auto running = body(executor);
        co_await std::move(running);
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is stored and the rollback
        // awaited below.
        failure = std::current_exception();
    }
    if (!failure) {
        auto finishing = connection.call<void>([finish](SqliteConnection &sqlite) { sqlite.execute(finish); },
                                               DbRoute::Direct);
        try {
            co_await finishing;
            co_return;
        } catch (...) {
            // A failed COMMIT (a deferred constraint, for one) leaves the transaction open.
            failure = std::current_exception();
        }
    }
    auto undoing = connection.call<void>([undo](SqliteConnection &sqlite) { sqlite.rollbackQuietly(undo); },
                                         DbRoute::Direct);
    // Awaited before the rethrow, so the rollback has run on the worker before the caller sees the
    // failure and lets go of the gate.
    co_await undoing;
    std::rethrow_exception(failure);
}

QCoro::Task<SqlRows> DbTransactionExecutor::query(QString sql, QVariantList args)
{
    // Sent by the gate, this call would queue behind its own transaction, which in turn waits for
    // the body: neither would ever finish.
    auto reading = m_connection->call<SqlRows>(
        [sql, args](SqliteConnection &sqlite) { return sqlite.query(sql, args); }, DbRoute::Direct);
    co_return co_await reading;
}

QCoro::Task<ExecResult> DbTransactionExecutor::execute(QString sql, QVariantList args)
{
    auto writing = m_connection->call<ExecResult>(
        [sql, args](SqliteConnection &sqlite) { return sqlite.execute(sql, args); }, DbRoute::Direct);
    co_return co_await writing;
}

QCoro::Task<ExecResult> DbTransactionExecutor::executeOne(QString sql, QVariantList args)
{
    auto writing = m_connection->call<ExecResult>(
        [sql, args](SqliteConnection &sqlite) { return sqlite.executeOne(sql, args); }, DbRoute::Direct);
    co_return co_await writing;
}

QCoro::Task<void> DbTransactionExecutor::executeAll(QList<DbBatch::Statement> statements)
{
    // The level a nested transaction would take: nothing else runs on this executor meanwhile.
    const QString savepoint = savepointName(m_depth + 1);
    auto running = m_connection->call<void>(
        [statements, savepoint](SqliteConnection &sqlite) { sqlite.executeInSavepoint(statements, savepoint); },
        DbRoute::Direct);
    co_await running;
}

QCoro::Task<void> DbTransactionExecutor::transaction(TransactionBody body, TransactionMode)
{
    // A savepoint has no lock mode, so the caller's is dropped; the one passed here is not read at
    // depth 1 or more.
    auto running = run(*m_connection, std::move(body), TransactionMode::Deferred, m_depth + 1);
    co_await std::move(running);
}

} // namespace orvane
