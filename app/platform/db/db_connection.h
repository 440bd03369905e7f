#pragma once

// The app's connection to one SQLCipher database file. The SQLite handle belongs to a worker
// thread of its own: every call is posted there and served in the order it was made, and the
// awaiting coroutine resumes on the thread that created the connection, so that thread never
// waits for SQLite. The key is not this class's business: the caller runs "PRAGMA key" as its
// first statement.
//
// Prepared statements: the connection keeps the statement of each text it ran well (see
// StatementCache), so that the app's constant texts are parsed and planned by SQLite once.
//
// Transaction gate: while a transaction or batch holds the connection, calls that do not come
// through that transaction's executor queue here, in order, and reach the worker only when it
// ends; calls through the executor run at once. A call made on the connection from inside a
// transaction body therefore waits for that transaction: a body must use its executor.
//
// All methods are called on the owner thread.

#include "platform/db/db_batch.h"
#include "platform/db/db_executor.h"
#include "platform/db/db_worker_call.h"

#include <QObject>
#include <QThread>

#include <coroutine>
#include <deque>
#include <memory>
#include <type_traits>

namespace orvane {

class DbConnection final : public DbExecutor
{
public:
    /// Starts the worker thread; the database is opened with open().
    DbConnection();
    /// Closes the database if it is open, after the calls already on the worker have run. Blocks
    /// for as long as those take. Calls still waiting behind a transaction are dropped, and
    /// coroutines awaiting this connection are not resumed: close() first to end cleanly.
    ~DbConnection() override;
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    /// Opens the database file at `path`, creating it when missing. Throws SqlException when
    /// SQLite cannot open it or the connection is already open.
    QCoro::Task<void> open(QString path);
    /// Closes the database once every earlier call has run. Does nothing when it is not open.
    /// Later calls fail with SqlException (SQLITE_MISUSE) until open() is called again.
    QCoro::Task<void> close();

    /// Runs one statement and returns its rows (see DbExecutor::query).
    QCoro::Task<SqlRows> query(QString sql, QVariantList args = {}) override;
    /// Runs a statement, or a script of several when there are no arguments (see DbExecutor).
    QCoro::Task<ExecResult> execute(QString sql, QVariantList args = {}) override;
    /// Runs exactly one statement (see DbExecutor::executeOne).
    QCoro::Task<ExecResult> executeOne(QString sql, QVariantList args = {}) override;
    /// Waits its turn at the gate, then runs `body` in a BEGIN `mode` transaction.
    QCoro::Task<void> transaction(TransactionBody body, TransactionMode mode = TransactionMode::Deferred) override;

    /// How many prepared statements the connection keeps. It keeps the statement of each text it
    /// ran well (PRAGMA and schema changes aside), at most StatementCache::kCapacity of them, so
    /// that a text sent again is not prepared again; a statement that changes the schema (the
    /// upgrade path) finalizes them all.
    QCoro::Task<qsizetype> cachedStatementCount();

    /// Calls `body` with a DbBatch whose execute() only queues; `body` may be a plain function or
    /// return QCoro::Task<void>. Then the queued statements run in order in one transaction on
    /// the worker: all of them, or none when one fails (its SqlException is rethrown).
    template<typename Body>
    QCoro::Task<void> executeBatch(Body body)
    {
        DbBatch batch;
        if constexpr (std::is_same_v<std::invoke_result_t<Body &, DbBatch &>, QCoro::Task<void>>) {
            auto filling = body(batch);
            co_await std::move(filling);
        } else {
            body(batch);
        }
        auto running = executeAll(batch.takeStatements());
        co_await std::move(running);
    }

    /// Waits its turn at the gate, then runs the statements in one transaction (see DbExecutor).
    QCoro::Task<void> executeAll(QList<DbBatch::Statement> statements) override;

private:
    friend class DbTransactionExecutor;
    template<typename Connection, typename T>
    friend class DbWorkerCall;

    using Job = std::function<void(SqliteConnection &)>;

    template<typename T>
    DbWorkerCall<DbConnection, T> call(std::function<T(SqliteConnection &)> work, DbRoute route)
    {
        return DbWorkerCall<DbConnection, T>(this, std::move(work), route);
    }

    // Suspends a transaction until the gate is free and no earlier call is waiting, then holds it.
    struct GateTurn {
        DbConnection *connection;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> awaiting);
        void await_resume() const noexcept { }
    };
    // Releases the gate when a transaction's frame leaves its scope, however it ends.
    struct GateHold {
        explicit GateHold(DbConnection *c)
            : connection(c)
        {
        }
        DbConnection *connection;
        GateHold(const GateHold &) = delete;
        GateHold &operator=(const GateHold &) = delete;
        ~GateHold();
    };

    // A call or a transaction waiting at the gate, in the order they were made.
    struct Waiter {
        Job job;
        std::coroutine_handle<> transaction;
    };

    void dispatch(Job job, DbRoute route);
    void postToWorker(Job job);
    void resumeOnOwnerThread(std::coroutine_handle<> awaiting);
    void releaseGate();

    QThread m_thread;
    QObject *m_workerContext;
    std::unique_ptr<SqliteConnection> m_sqlite;
    // Lives on the owner thread; resumptions are posted to it, and dropped with it.
    QObject m_ownerContext;
    bool m_gateHeld = false;
    std::deque<Waiter> m_waiting;
};

} // namespace orvane
