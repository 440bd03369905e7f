#pragma once

// Internal to the state container: an element whose value is an AsyncValue<T> filled by a
// QCoro::Task<T>, and the element of a FutureProvider<T>. Each load carries a generation number;
// a load that finishes after a newer one started, or after the value was invalidated or
// disposed, is dropped.

#include "platform/state/async_value.h"
#include "platform/state/value_element.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::detail {

/// Whatever a running load's coroutine refers to (its body, the Ref, the notifier): kept alive
/// until the load finishes, even when the element goes away first.
using KeepAlive = std::vector<std::shared_ptr<const void>>;

template<typename T>
struct FutureWaiter {
    std::coroutine_handle<> handle;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// Holds a plain pointer (the coroutine's parameter owns the waiter): g++ 12 destroys a co_await
// operand with a non-trivial destructor twice when it does not suspend.
template<typename T>
struct FutureWaiterAwaitable {
    FutureWaiter<T> *waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
    void await_resume() const noexcept {}
};

template<typename T>
QCoro::Task<T> awaitWaiter(std::shared_ptr<FutureWaiter<T>> waiter)
{
    co_await FutureWaiterAwaitable<T>{waiter.get()};
    if (waiter->error)
        std::rethrow_exception(waiter->error);
    co_return std::move(*waiter->value);
}

template<typename T>
QCoro::Task<T> readyTask(T value)
{
    co_return value;
}

template<typename T>
QCoro::Task<T> failedTask(std::exception_ptr error)
{
    co_await std::suspend_never();
    std::rethrow_exception(error);
}

template<typename T>
class AsyncElement;

template<typename T>
QCoro::Task<> driveLoad(QCoro::Task<T> task, KeepAlive keepAlive, std::weak_ptr<AsyncElement<T>> target,
                        quint64 generation)
{
    AsyncValue<T> result;
    try {
        auto value = co_await std::move(task);
        result = AsyncValue<T>::data(std::move(value));
    } catch (...) {
        result = AsyncValue<T>::error(std::current_exception());
    }
    keepAlive.clear();
    if (auto element = target.lock())
        element->settle(generation, std::move(result));
}

template<typename T>
class AsyncElement : public ValueElement<AsyncValue<T>>
{
public:
    using Data = T;
    using ValueElement<AsyncValue<T>>::ValueElement;

    /// The data of the current load, awaiting it while it runs; rethrows its failure.
    QCoro::Task<T> future()
    {
        auto waiter = std::make_shared<FutureWaiter<T>>();
        const auto &state = this->current();
        if (state && !state->isLoading() && !this->isBuilding())
            fill(*waiter, *state);
        else
            m_waiters.push_back(waiter);
        return awaitWaiter<T>(std::move(waiter));
    }
    bool hasWaiters() const override { return !m_waiters.empty(); }

    /// Called when a load finishes.
    void settle(quint64 generation, AsyncValue<T> result)
    {
        if (generation != m_generation || this->isDisposed())
            return;
        this->store(std::move(result), ChangeReason::Settled);
        resumeWaiters();
    }

protected:
    /// Marks the value loading (keeping the previous data or error) and runs `task` to fill it.
    void startLoad(QCoro::Task<T> task, KeepAlive keepAlive)
    {
        const quint64 generation = ++m_generation;
        const auto &state = this->current();
        this->store(state ? state->asLoading() : AsyncValue<T>::loading(), ChangeReason::Rebuilt);
        std::weak_ptr<AsyncElement> target = std::static_pointer_cast<AsyncElement>(this->shared_from_this());
        // The driver is detached: it finishes on its own and reports back only if still current.
        auto driver = driveLoad<T>(std::move(task), std::move(keepAlive), std::move(target), generation);
    }

    /// Sets the state directly; a load still running is dropped.
    void replace(AsyncValue<T> state)
    {
        ++m_generation;
        this->store(std::move(state), ChangeReason::Set);
        resumeWaiters();
    }

    void afterBuild() override
    {
        ValueElement<AsyncValue<T>>::afterBuild();
        resumeWaiters();
    }
    void afterTeardown() override { ++m_generation; }
    void afterDispose() override
    {
        auto waiters = std::exchange(m_waiters, {});
        for (auto &waiter : waiters) {
            waiter->done = true;
            waiter->error = std::make_exception_ptr(
                ProviderDisposedException(this->name() + QStringLiteral(" was disposed before its value loaded.")));
        }
        resume(waiters);
    }

private:
    static void fill(FutureWaiter<T> &waiter, const AsyncValue<T> &state)
    {
        waiter.done = true;
        if (state.hasError())
            waiter.error = state.error();
        else
            waiter.value.emplace(state.value());
    }

    static void resume(const std::vector<std::shared_ptr<FutureWaiter<T>>> &waiters)
    {
        for (const auto &waiter : waiters) {
            if (auto handle = std::exchange(waiter->handle, {}))
                handle.resume();
        }
    }

    void resumeWaiters()
    {
        const auto &state = this->current();
        if (this->isBuilding() || m_waiters.empty() || !state || state->isLoading())
            return;
        // Every waiter gets its result before any of them runs on: a resumed one may change the
        // state again.
        auto waiters = std::exchange(m_waiters, {});
        for (auto &waiter : waiters)
            fill(*waiter, *state);
        this->usageDropped();
        resume(waiters);
    }

    quint64 m_generation = 0;
    std::vector<std::shared_ptr<FutureWaiter<T>>> m_waiters;
};

template<typename T>
class FutureProviderElement final : public AsyncElement<T>
{
public:
    using Body = std::function<QCoro::Task<T>(Ref &)>;

    FutureProviderElement(ElementInit init, std::shared_ptr<const Body> body)
        : AsyncElement<T>(std::move(init))
        , m_body(std::move(body))
    {
    }

protected:
    void build(Ref &ref) override
    {
        QCoro::Task<T> task;
        try {
            task = (*m_body)(ref);
        } catch (...) {
            task = failedTask<T>(std::current_exception());
        }
        this->startLoad(std::move(task), KeepAlive{m_body, this->currentRef()});
    }

private:
    std::shared_ptr<const Body> m_body;
};

} // namespace orvane::detail
