#include "platform/db/db_connection.h"

#include "platform/db/db_transaction_executor.h"
#include "platform/db/sqlite_connection.h"

#include <QMetaObject>

namespace orvane {

DbConnection::DbConnection()
    : m_workerContext(new QObject)
    , m_sqlite(std::make_unique<SqliteConnection>())
{
    m_thread.setObjectName(QStringLiteral("orvane-db"));
    m_workerContext->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_workerContext, &QObject::deleteLater);
    m_thread.start();
}

DbConnection::~DbConnection()
{
    // Posted behind everything already sent, so those calls still run before the handle closes.
    QMetaObject::invokeMethod(
        m_workerContext,
        [sqlite = m_sqlite.get()] {
            sqlite->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

// Each call is built in a statement of its own before it is awaited: g++ 12 destroys a capturing
// lambda twice when it is created inside a co_await expression.

QCoro::Task<void> DbConnection::open(QString path)
{
    auto opening = call<void>([path](SqliteConnection &sqlite) { sqlite.open(path); }, DbRoute::Gate);
    co_await opening;
}

QCoro::Task<void> DbConnection::close()
{
    auto closing = call<void>([](SqliteConnection &sqlite) { sqlite.close(); }, DbRoute::Gate);
    co_await closing;
}

QCoro::Task<SqlRows> DbConnection::query(QString sql, QVariantList args)
{
    auto reading = call<SqlRows>([sql, args](SqliteConnection &sqlite) { return sqlite.query(sql, args); },
                                 DbRoute::Gate);
    co_return co_await reading;
}

QCoro::Task<ExecResult> DbConnection::execute(QString sql, QVariantList args)
{
    auto writing = call<ExecResult>([sql, args](SqliteConnection &sqlite) { return sqlite.execute(sql, args); },
                                    DbRoute::Gate);
    co_return co_await writing;
}

QCoro::Task<ExecResult> DbConnection::executeOne(QString sql, QVariantList args)
{
    auto writing = call<ExecResult>([sql, args](SqliteConnection &sqlite) { return sqlite.executeOne(sql, args); },
                                    DbRoute::Gate);
    co_return co_await writing;
}

QCoro::Task<void> DbConnection::transaction(TransactionBody body, TransactionMode mode)
{
    co_await GateTurn{this};
    GateHold hold{this};
    auto running = DbTransactionExecutor::run(*this, std::move(body), mode, 0);
    co_await std::move(running);
}

QCoro::Task<qsizetype> DbConnection::cachedStatementCount()
{
    auto counting
        = call<qsizetype>([](SqliteConnection &sqlite) { return sqlite.cachedStatementCount(); }, DbRoute::Gate);
    co_return co_await counting;
}

QCoro::Task<void> DbConnection::executeAll(QList<DbBatch::Statement> statements)
{
    // One job on the worker: nothing can run between the batch's statements, so it needs no
    // turn at the gate beyond the one every call takes.
    auto batch = call<void>([statements](SqliteConnection &sqlite) { sqlite.executeBatch(statements); },
                            DbRoute::Gate);
    co_await batch;
}

void DbConnection::dispatch(Job job, DbRoute route)
{
    if (route == DbRoute::Gate && (m_gateHeld || !m_waiting.empty())) {
        m_waiting.push_back({std::move(job), {}});
        return;
    }
    postToWorker(std::move(job));
}

void DbConnection::postToWorker(Job job)
{
    QMetaObject::invokeMethod(
        m_workerContext, [job = std::move(job), sqlite = m_sqlite.get()] { job(*sqlite); }, Qt::QueuedConnection);
}

void DbConnection::resumeOnOwnerThread(std::coroutine_handle<> awaiting)
{
    QMetaObject::invokeMethod(
        &m_ownerContext, [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
}

void DbConnection::releaseGate()
{
    m_gateHeld = false;
    while (!m_waiting.empty()) {
        auto waiter = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (waiter.transaction) {
            // The next transaction holds the gate from now on, so calls made before it resumes
            // still queue behind it.
            m_gateHeld = true;
            resumeOnOwnerThread(waiter.transaction);
            return;
        }
        postToWorker(std::move(waiter.job));
    }
}

bool DbConnection::GateTurn::await_ready() const noexcept
{
    if (connection->m_gateHeld || !connection->m_waiting.empty())
        return false;
    connection->m_gateHeld = true;
    return true;
}

void DbConnection::GateTurn::await_suspend(std::coroutine_handle<> awaiting)
{
    connection->m_waiting.push_back({{}, awaiting});
}

DbConnection::GateHold::~GateHold()
{
    connection->releaseGate();
}

} // namespace orvane
