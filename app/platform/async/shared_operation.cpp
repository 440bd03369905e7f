#include "platform/async/shared_operation.h"

#include <utility>

namespace orvane {

void SharedOperation::run(const std::shared_ptr<SharedOperation> &operation, QCoro::Task<void> work)
{
    // The driver is not kept: it holds the operation and finishes on its own.
    auto driver = drive(operation, std::move(work));
}

QCoro::Task<void> SharedOperation::drive(std::shared_ptr<SharedOperation> operation, QCoro::Task<void> work)
{
    try {
        co_await work;
    } catch (...) {
        operation->m_error = std::current_exception();
    }
    // `operation` stays held here while the waiters resume, whatever they drop.
    const auto done = operation->m_done;
    done->complete();
}

QCoro::Task<void> SharedOperation::wait(std::shared_ptr<SharedOperation> operation)
{
    auto done = Completion::wait(operation->m_done);
    co_await done;
    if (operation->m_error)
        std::rethrow_exception(operation->m_error);
}

} // namespace orvane
