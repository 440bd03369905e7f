#pragma once

// The awaitable behind every DbConnection call: it hands a piece of work to the database worker
// and resumes the awaiting coroutine on the connection's owner thread with the work's value or
// exception. The outcome lives in shared storage, so the worker never writes into a frame that
// the owner thread is reading.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvane {

class SqliteConnection;

/// Whether a call waits behind an open transaction (Gate) or belongs to it (Direct).
enum class DbRoute { Gate, Direct };

template<typename Connection, typename T>
class DbWorkerCall
{
public:
    using Work = std::function<T(SqliteConnection &)>;

    /// A call that runs `work` on `connection`'s worker by `route`.
    DbWorkerCall(Connection *connection, Work work, DbRoute route)
        : m_connection(connection)
        , m_work(std::move(work))
        , m_route(route)
        , m_outcome(std::make_shared<Outcome>())
    {
    }

    /// Always suspends: the work runs on the worker, never inline.
    bool await_ready() const noexcept { return false; }

    /// Hands the work to the connection (straight to the worker, or behind the gate).
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto *connection = m_connection;
        m_connection->dispatch(
            [connection, awaiting, work = std::move(m_work), outcome = m_outcome](SqliteConnection &sqlite) {
                try {
                    if constexpr (std::is_void_v<T>)
                        work(sqlite);
                    else
                        outcome->value.emplace(work(sqlite));
                } catch (...) {
                    outcome->error = std::current_exception();
                }
                connection->resumeOnOwnerThread(awaiting);
            },
            m_route);
    }

    /// The work's value, or its exception rethrown, on the owner thread.
    T await_resume()
    {
        if (m_outcome->error)
            std::rethrow_exception(m_outcome->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_outcome->value);
    }

private:
    struct Empty {
    };
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
        std::exception_ptr error;
    };

    Connection *m_connection;
    Work m_work;
    DbRoute m_route;
    std::shared_ptr<Outcome> m_outcome;
};

} // namespace orvane
