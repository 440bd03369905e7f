#pragma once

#include "postgres_connection.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane::server {

/// Up to a fixed number of connections to one PostgreSQL database, shared by the request threads.
/// Connections are opened when first needed and replaced when they break, so the service rides out
/// a database restart: a request that finds its connection gone before anything was committed is
/// run once more on a fresh one.
class PostgresPool
{
public:
    /// Connections at most; more callers wait for one to come free.
    static constexpr int kMaxConnections = 16;

    /// Connects once (StoreUnavailableError with the reason when the database cannot be reached).
    explicit PostgresPool(std::string url);
    ~PostgresPool();
    PostgresPool(const PostgresPool &) = delete;
    PostgresPool &operator=(const PostgresPool &) = delete;

    /// Runs `work` (called with a PostgresTransaction &) in one transaction and answers what it
    /// answers; `work` calls commit() to keep its writes. A deadlock is retried; a connection that
    /// broke before the commit is replaced and the work run again.
    template<typename Work>
    auto transact(Work &&work)
    {
        return attempt<PostgresTransaction &>(work, [&](PostgresConnection &connection, bool &committing, auto &&body) {
            PostgresTransaction transaction(connection);
            try {
                return body(transaction);
            } catch (...) {
                committing = transaction.committing();
                throw;
            }
        });
    }

    /// transact() for work that always keeps what it wrote: commits when `work` returns.
    template<typename Work>
    auto write(Work &&work)
    {
        return transact([&](PostgresTransaction &transaction) {
            if constexpr (std::is_void_v<std::invoke_result_t<Work &, PostgresTransaction &>>) {
                work(transaction);
                transaction.commit();
            } else {
                auto result = work(transaction);
                transaction.commit();
                return result;
            }
        });
    }

    /// Runs `work` (called with a PostgresConnection &) outside a transaction, for reads only (a
    /// read is safely run again), with the same retries.
    template<typename Work>
    auto read(Work &&work)
    {
        return attempt<PostgresConnection &>(
            work, [&](PostgresConnection &connection, bool &, auto &&body) { return body(connection); });
    }

private:
    template<typename Arg, typename Work, typename Frame>
    auto attempt(Work &work, Frame frame)
    {
        using Result = std::invoke_result_t<Work &, Arg>;
        if constexpr (std::is_void_v<Result>) {
            run([&](PostgresConnection &connection, bool &committing) { frame(connection, committing, work); });
        } else {
            std::optional<Result> result;
            run([&](PostgresConnection &connection, bool &committing) {
                result.emplace(frame(connection, committing, work));
            });
            return std::move(*result);
        }
    }

    void run(const std::function<void(PostgresConnection &, bool &committing)> &work);
    std::unique_ptr<PostgresConnection> borrow();
    void giveBack(std::unique_ptr<PostgresConnection> connection);
    void dropIdle();

    std::string m_url;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<PostgresConnection>> m_idle;
    int m_open = 0;
};

} // namespace orvane::server
