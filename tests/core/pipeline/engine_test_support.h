#pragma once

// Runs a task in the background of a test, so that the test can act while it is suspended and
// look at its outcome later (waitUntil(running->done)).

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace orvane::test {

template<typename T>
struct Running {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
};

namespace detail {
template<typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<Running<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value = true;
        } else {
            out->value = co_await task;
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}
} // namespace detail

/// Starts `task`; its outcome lands in the returned record.
template<typename T>
std::shared_ptr<Running<T>> startInBackground(QCoro::Task<T> task)
{
    auto out = std::make_shared<Running<T>>();
    detail::runInto<T>(std::move(task), out);
    return out;
}

} // namespace orvane::test
