#pragma once

// Runs a QCoro::Task to completion on the current thread's event loop and hands back its value
// or rethrows its exception. QCoro's own waitFor hangs when the task throws.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane::test {

/// Thrown when a task did not finish within the allowed time.
class SyncWaitTimeout : public std::runtime_error
{
public:
    SyncWaitTimeout()
        : std::runtime_error("syncWait: the task did not finish in time")
    {
    }
};

namespace detail {
template<typename T>
struct SyncState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};
template<>
struct SyncState<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

// The state lives on the heap: a task that outlives a timed-out wait must not write into a
// finished stack frame.
template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<SyncState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace detail

template<typename T>
T syncWait(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    auto state = std::make_shared<detail::SyncState<T>>();
    auto driver = detail::drive<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw SyncWaitTimeout();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

/// Spins the event loop until `predicate` holds or `timeout` passes; returns the predicate.
template<typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate())
            loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    if (predicate())
        return true;
    poll.start(5);
    loop.exec();
    return predicate();
}

} // namespace orvane::test
