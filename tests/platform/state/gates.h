#pragma once

// Loads that a test finishes by hand: every next() is a new pending task that waits until the
// test opens or fails it by its index, so tests decide the order in which loads finish.

#include <QCoroTask>

#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::test {

template<typename T>
class Gates
{
public:
    /// A task that finishes when gate number count() (before this call) is opened or failed.
    QCoro::Task<T> next()
    {
        auto slot = std::make_shared<Slot>();
        m_slots.push_back(slot);
        return wait(slot);
    }
    void open(std::size_t index, T value)
    {
        m_slots.at(index)->value.emplace(std::move(value));
        finish(index);
    }
    void fail(std::size_t index, std::exception_ptr error)
    {
        m_slots.at(index)->error = std::move(error);
        finish(index);
    }
    std::size_t count() const { return m_slots.size(); }

private:
    struct Slot {
        std::coroutine_handle<> handle;
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    // A plain pointer: g++ 12 destroys a co_await operand with a non-trivial destructor twice
    // when it does not suspend.
    struct Awaiter {
        Slot *slot;
        bool await_ready() const noexcept { return slot->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { slot->handle = handle; }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<T> wait(std::shared_ptr<Slot> slot)
    {
        co_await Awaiter{slot.get()};
        if (slot->error)
            std::rethrow_exception(slot->error);
        co_return *slot->value;
    }

    void finish(std::size_t index)
    {
        auto &slot = *m_slots.at(index);
        slot.done = true;
        if (auto handle = std::exchange(slot.handle, {}))
            handle.resume();
    }

    std::vector<std::shared_ptr<Slot>> m_slots;
};

} // namespace orvane::test
