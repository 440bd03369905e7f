#pragma once

// Lets the caller of a coroutine go on before the coroutine's body does: the body resumes from
// the event loop of the application's thread on its next turn. A producer that must return at
// once (a microphone callback handing over a segment) starts its work behind this.
//
//   QCoro::Task<> work() { co_await nextEventLoopTurn(); ... }

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <coroutine>

namespace orvane {

namespace detail {
struct EventLoopTurnAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};
} // namespace detail

/// Completes on the next turn of the application's event loop.
inline QCoro::Task<void> nextEventLoopTurn()
{
    detail::EventLoopTurnAwaiter awaiter;
    co_await awaiter;
}

} // namespace orvane
