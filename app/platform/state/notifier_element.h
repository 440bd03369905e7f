/*
 * Ties a notifier to the element that keeps its state. The first build makes the notifier and
 * gives it raw pointers back to the element; each build then stores its result, directly or
 * through a load. A setState comes back through the sink: outside a build it is stored at once,
 * during one it waits in m_pending and goes on top of the build's result. Disposal and destruction
 * clear the pointers, since a running load can keep the notifier alive longer.
 */
#pragma once

// Internal to the state container: the elements of NotifierProvider and AsyncNotifierProvider.
// Each owns one notifier for its whole life and calls its `build` on every (re)build.

#include "platform/state/async_element.h"
#include "platform/state/notifier.h"
#include "platform/state/value_element.h"

#include <functional>
#include <memory>
#include <optional>

namespace orvane::detail {

// Sets the pointers that a notifier's mounted(), ref(), state() and setState() test. Detaching
// only nulls them, so doing it on disposal and again in the destructor is harmless.
struct NotifierAccess {
    template<typename N, typename S>
    static void attach(N &notifier, ElementBase *element, NotifierStateSink<S> *sink)
    {
        static_cast<NotifierBase &>(notifier).m_element = element;
        notifier.m_sink = sink;
    }
    template<typename N>
    static void detach(N &notifier)
    {
        static_cast<NotifierBase &>(notifier).m_element = nullptr;
        notifier.m_sink = nullptr;
    }
};

template<typename N>
std::shared_ptr<N> makeNotifier(const std::function<std::shared_ptr<N>()> &factory, const QString &name)
{
    auto notifier = factory();
    if (!notifier)
        throw ProviderStateException(name + QStringLiteral(": the notifier factory returned nothing."));
    return notifier;
}

template<typename N>
class NotifierElement final : public ValueElement<typename N::State>, public NotifierStateSink<typename N::State>
{
public:
    using State = typename N::State;
    using Notifier = N;
    using Body = std::function<std::shared_ptr<N>()>;

    NotifierElement(ElementInit init, std::shared_ptr<const Body> factory)
        : ValueElement<State>(std::move(init))
        , m_factory(std::move(factory))
    {
    }
    ~NotifierElement() override
    {
        if (m_notifier)
            NotifierAccess::detach(*m_notifier);
    }

    /// The notifier; rethrows the failure when it could not be made.
    N &notifier()
    {
        if (!m_notifier)
            this->value();
        return *m_notifier;
    }

    const State &notifierState() const override
    {
        // A state set during build is readable at once, though not stored yet.
        if (m_pending)
            return *m_pending;
        if (!this->current())
            throw ProviderStateException(this->name() + QStringLiteral(" has no state yet."));
        return *this->current();
    }
    void setNotifierState(State next) override
    {
        if (m_inBuild)
            m_pending = std::move(next);
        else
            this->store(std::move(next), ChangeReason::Set);
    }

protected:
    void build(Ref &ref) override
    {
        try {
            if (!m_notifier) {
                m_notifier = makeNotifier(*m_factory, this->name());
                NotifierAccess::attach<N, State>(*m_notifier, this, this);
            }
            m_inBuild = true;
            State initial = m_notifier->build(ref);
            m_inBuild = false;
            this->store(std::move(initial), ChangeReason::Rebuilt);
            // If build calls setState(2), then setState(3), and returns 1, the element stores 1
            // and then 3.
            if (m_pending)
                this->store(*std::exchange(m_pending, std::nullopt), ChangeReason::Rebuilt);
        } catch (...) {
            m_inBuild = false;
            // A state left here would be applied over the result of the next successful build.
            m_pending.reset();
            this->storeError(std::current_exception(), ChangeReason::Rebuilt);
        }
    }
    void afterDispose() override
    {
        if (m_notifier)
            NotifierAccess::detach(*m_notifier);
    }

private:
    std::shared_ptr<const Body> m_factory;
    std::shared_ptr<N> m_notifier;
    bool m_inBuild = false;
    std::optional<State> m_pending;
};

template<typename N>
class AsyncNotifierElement final : public AsyncElement<typename N::Data>,
                                   public NotifierStateSink<AsyncValue<typename N::Data>>
{
public:
    using Data = typename N::Data;
    using State = AsyncValue<Data>;
    using Notifier = N;
    using Body = std::function<std::shared_ptr<N>()>;

    AsyncNotifierElement(ElementInit init, std::shared_ptr<const Body> factory)
        : AsyncElement<Data>(std::move(init))
        , m_factory(std::move(factory))
    {
    }
    ~AsyncNotifierElement() override
    {
        if (m_notifier)
            NotifierAccess::detach(*m_notifier);
    }

    /// The notifier; rethrows the failure when it could not be made.
    N &notifier()
    {
        // A failed factory becomes a failedTask, which never suspends, so its error is already
        // stored when build returns and requireValue throws before the null pointer is used.
        if (!m_notifier)
            this->value().requireValue();
        return *m_notifier;
    }

    const State &notifierState() const override
    {
        if (m_pending)
            return *m_pending;
        if (!this->current())
            throw ProviderStateException(this->name() + QStringLiteral(" has no state yet."));
        return *this->current();
    }
    void setNotifierState(State next) override
    {
        if (m_inBuild)
            m_pending = std::move(next);
        else
            this->replace(std::move(next));
    }

protected:
    void build(Ref &ref) override
    {
        QCoro::Task<Data> task;
        try {
            if (!m_notifier) {
                m_notifier = makeNotifier(*m_factory, this->name());
                NotifierAccess::attach<N, State>(*m_notifier, this, this);
            }
            // Covers only the part of build that runs before it first suspends; a later setState
            // goes to replace, which drops the load.
            m_inBuild = true;
            task = m_notifier->build(ref);
        } catch (...) {
            task = failedTask<Data>(std::current_exception());
        }
        m_inBuild = false;
        // A suspended build still uses the notifier and the Ref, so the load holds both until it
        // finishes.
        this->startLoad(std::move(task), KeepAlive{m_notifier, this->currentRef()});
        // Must follow startLoad: replace raises the generation, so this load's later result is
        // dropped. In the other order that result would overwrite the pending state.
        if (m_pending)
            this->replace(*std::exchange(m_pending, std::nullopt));
    }
    void afterDispose() override
    {
        // This override replaces the base's, which fails the waiters still queued, so it is called
        // explicitly; they resume while the notifier is still attached.
        AsyncElement<Data>::afterDispose();
        if (m_notifier)
            NotifierAccess::detach(*m_notifier);
    }

private:
    std::shared_ptr<const Body> m_factory;
    std::shared_ptr<N> m_notifier;
    bool m_inBuild = false;
    std::optional<State> m_pending;
};

} // namespace orvane::detail
