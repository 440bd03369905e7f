#pragma once

// Starts work that nobody awaits. A failure of such a task has no caller to go to, so it goes to
// the uncaught-error handler (the event log, under "error.uncaught") instead of vanishing.
//
//   runDetached(cleanUpLegacyStreamingModels(*preferences, cacheDir));

#include <QCoroTask>

namespace orvane {

/// Lets `task` run on by itself; a failure is reported through reportUncaughtError.
void runDetached(QCoro::Task<void> task);

namespace detail {
template<typename T>
QCoro::Task<void> dropResult(QCoro::Task<T> task)
{
    co_await task;
}
} // namespace detail

/// The same for a task with a result, which is dropped.
template<typename T>
void runDetached(QCoro::Task<T> task)
{
    runDetached(detail::dropResult(std::move(task)));
}

} // namespace orvane
