#pragma once

// Runs a blocking call on a pool thread and hands its value or its exception back to the awaiting
// coroutine. QFuture would turn any exception that is not a QException into QUnhandledException;
// this keeps the typed error.

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <optional>
#include <type_traits>

namespace orvane {

namespace detail {
template<typename R> struct WorkerOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};
template<> struct WorkerOutcome<void> {
    std::exception_ptr error;
};
} // namespace detail

/// Runs `call` on the global thread pool; the result or exception arrives on the caller's thread.
template<typename F> QCoro::Task<std::invoke_result_t<F>> runOnWorker(F call)
{
    using R = std::invoke_result_t<F>;
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto future = QtConcurrent::run([call = std::move(call)]() mutable {
        detail::WorkerOutcome<R> outcome;
        try {
            if constexpr (std::is_void_v<R>)
                call();
            else
                outcome.value.emplace(call());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    detail::WorkerOutcome<R> outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*outcome.value);
}

} // namespace orvane
