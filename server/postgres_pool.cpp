/*
 * Lends connections to request threads and repeats work that failed in a way worth retrying. run()
 * borrows a connection, calls the work and gives the connection back whether it succeeds or
 * throws. The mutex guards m_idle and m_open, where m_open counts idle and lent connections plus
 * those being opened, and m_freed wakes callers waiting for one.
 */
#include "postgres_pool.h"

namespace orvane::server {

namespace {
/// Tries of one piece of work: a deadlock or a connection lost before the commit starts it again.
constexpr int kAttempts = 3;
} // namespace

PostgresPool::PostgresPool(std::string url)
    : m_url(std::move(url))
{
    giveBack(borrow());
}

PostgresPool::~PostgresPool() = default;

std::unique_ptr<PostgresConnection> PostgresPool::borrow()
{
    {
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [this] { return !m_idle.empty() || m_open < kMaxConnections; });
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return connection;
        }
        // Counting the slot before unlocking keeps the limit while the slow connect runs outside
        // the lock; a failed connect returns it below.
        ++m_open;
    }
    try {
        return std::make_unique<PostgresConnection>(m_url);
    } catch (...) {
        std::lock_guard lock(m_mutex);
        --m_open;
        m_freed.notify_one();
        throw;
    }
}

void PostgresPool::giveBack(std::unique_ptr<PostgresConnection> connection)
{
    std::lock_guard lock(m_mutex);
    if (connection && !connection->isBroken())
        m_idle.push_back(std::move(connection));
    else
        --m_open;
    m_freed.notify_one();
}

void PostgresPool::dropIdle()
{
    // Declared outside the lock's scope, so the connections close after the mutex is released.
    std::vector<std::unique_ptr<PostgresConnection>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_idle);
        m_open -= static_cast<int>(dropped.size());
        m_freed.notify_all();
    }
}

void PostgresPool::run(const std::function<void(PostgresConnection &, bool &committing)> &work)
{
    for (int attempt = 1;; ++attempt) {
        std::unique_ptr<PostgresConnection> connection = borrow();
        bool committing = false;
        try {
            work(*connection, committing);
            giveBack(std::move(connection));
            return;
        } catch (const PostgresConflictError &) {
            giveBack(std::move(connection));
            if (attempt >= kAttempts)
                throw;
        } catch (const StoreUnavailableError &) {
            // Read first, since giveBack() takes the connection and may destroy it.
            const bool broken = connection->isBroken();
            giveBack(std::move(connection));
            // A lost connection usually means the server restarted: the idle ones are gone too.
            if (broken)
                dropIdle();
            // A connection lost during COMMIT may have saved the writes, so running the work again
            // could apply them twice.
            if (committing || !broken || attempt >= kAttempts)
                throw;
        } catch (...) {
            giveBack(std::move(connection));
            throw;
        }
    }
}

} // namespace orvane::server
