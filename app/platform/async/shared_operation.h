#pragma once

// One run of an asynchronous operation that any number of coroutines can await, each getting the
// operation's failure, if any: the single-flight loads of services ("a second caller shares the
// load in progress"). A QCoro::Task can be awaited only once; this can be awaited by anyone,
// before or after the work has ended.
//
//   auto load = std::make_shared<SharedOperation>();
//   m_load = load;                    // visible before the work runs, so a failing work can
//   SharedOperation::run(load, guardedLoad(load));   //   compare itself with m_load and forget it
//   auto waiting = SharedOperation::wait(m_load);
//   co_await waiting;                 // rethrows the work's failure
//
// Everything runs on the UI thread.

#include "platform/async/completion.h"

#include <QCoroTask>

#include <exception>
#include <memory>

namespace orvane {

class SharedOperation
{
public:
    /// Runs `work` as `operation`'s work, to its end, whether anyone waits or not. Call once per
    /// operation.
    static void run(const std::shared_ptr<SharedOperation> &operation, QCoro::Task<void> work);

    /// True once the work has ended, successfully or not.
    bool isFinished() const { return m_done->isCompleted(); }
    /// True once the work has ended with a failure.
    bool failed() const { return isFinished() && m_error != nullptr; }

    /// Completes when `operation`'s work has ended; rethrows its failure.
    static QCoro::Task<void> wait(std::shared_ptr<SharedOperation> operation);

private:
    static QCoro::Task<void> drive(std::shared_ptr<SharedOperation> operation, QCoro::Task<void> work);

    std::shared_ptr<Completion> m_done = std::make_shared<Completion>();
    std::exception_ptr m_error;
};

} // namespace orvane
