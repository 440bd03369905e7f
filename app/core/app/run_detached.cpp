#include "core/app/run_detached.h"

#include "core/app/uncaught_errors.h"

namespace orvane {

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

} // namespace

void runDetached(QCoro::Task<void> task)
{
    // The returned task is dropped on purpose: the coroutine keeps running and frees itself.
    [[maybe_unused]] auto running = guarded(std::move(task));
}

} // namespace orvane
