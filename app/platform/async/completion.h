#pragma once

// A one-shot signal that any number of coroutines can await: the "completes when ..." futures of
// queues and services (a queue that ran empty, a service whose last job ended). It lives on the UI
// thread and is shared through std::shared_ptr, so that an awaiter keeps it alive.
//
//   auto idle = std::make_shared<Completion>();
//   co_await Completion::wait(idle);   // elsewhere: idle->complete();

#include <QCoroTask>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace orvane {

class Completion
{
public:
    /// True once complete() was called.
    bool isCompleted() const { return m_completed; }

    /// Marks the completion done and resumes every waiting coroutine, in the order they began to
    /// wait, before it returns. Later calls do nothing. Callers that may drop their last reference
    /// in a resumed coroutine hold a local std::shared_ptr while calling this.
    void complete()
    {
        if (m_completed)
            return;
        m_completed = true;
        auto waiters = std::exchange(m_waiters, {});
        for (auto waiter : waiters)
            waiter.resume();
    }

    /// Completes when `completion` does; at once when it already has.
    static QCoro::Task<void> wait(std::shared_ptr<Completion> completion)
    {
        Awaiter awaiter{completion.get()};
        co_await awaiter;
    }

private:
    struct Awaiter {
        Completion *completion;
        bool await_ready() const noexcept { return completion->m_completed; }
        void await_suspend(std::coroutine_handle<> handle) { completion->m_waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    bool m_completed = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace orvane
