#pragma once

// Base classes for notifiers: objects that own one state and publish each new immutable value to
// the providers and view models that watch them. A notifier is made once per provider (or family
// member) by its NotifierProvider; `build` makes the first state and runs again, on the same
// object, when the provider is invalidated or a provider that `build` watched changes.
//
//   class PaneModeController : public Notifier<PaneMode>
//   {
//   public:
//       PaneMode build(Ref &) override { return PaneMode::Read; }
//       void edit() { setState(PaneMode::Edit); }
//   };
//   inline const auto paneModeProvider = NotifierProvider<PaneModeController>(u"paneMode"_s);
//
// Methods run on the UI thread. An async method that may outlive its provider checks `mounted()`
// after each co_await (a disposed notifier ignores setState).

#include "platform/state/async_value.h"
#include "platform/state/provider_exception.h"

#include <QCoroTask>

#include <utility>

namespace orvane {

class Ref;

namespace detail {

class ElementBase;
struct NotifierAccess;

/// Where a notifier keeps its state: the element of its provider.
template<typename S>
class NotifierStateSink
{
public:
    virtual ~NotifierStateSink() = default;
    virtual const S &notifierState() const = 0;
    virtual void setNotifierState(S next) = 0;
};

} // namespace detail

class NotifierBase
{
public:
    virtual ~NotifierBase() = default;
    NotifierBase(const NotifierBase &) = delete;
    NotifierBase &operator=(const NotifierBase &) = delete;

    /// True until the provider that made this notifier is disposed.
    bool mounted() const { return m_element != nullptr; }

protected:
    NotifierBase() = default;
    /// The handle of the provider's latest build, for methods that read other providers. Throws
    /// ProviderDisposedException once the provider is disposed.
    Ref &ref() const;

private:
    friend struct detail::NotifierAccess;
    detail::ElementBase *m_element = nullptr;
};

template<typename T>
class Notifier : public NotifierBase
{
public:
    using State = T;

    /// Makes the state; a setState during build applies after the returned value.
    virtual T build(Ref &ref) = 0;

    /// The current state. Throws ProviderStateException before the first build has made one and
    /// ProviderDisposedException after disposal. Copy it to keep it: the next state replaces it.
    const T &state() const
    {
        if (!m_sink)
            throw ProviderDisposedException(QStringLiteral("The notifier was disposed."));
        return m_sink->notifierState();
    }
    /// Publishes `next` to watchers and listeners; a state equal to the current one publishes
    /// nothing. Does nothing after disposal.
    void setState(T next)
    {
        if (m_sink)
            m_sink->setNotifierState(std::move(next));
    }

private:
    friend struct detail::NotifierAccess;
    detail::NotifierStateSink<T> *m_sink = nullptr;
};

template<typename T>
class AsyncNotifier : public NotifierBase
{
public:
    using Data = T;
    using State = AsyncValue<T>;

    /// Loads the state; until it finishes the state is loading (keeping the previous data).
    virtual QCoro::Task<T> build(Ref &ref) = 0;

    /// The current state; see Notifier::state.
    const AsyncValue<T> &state() const
    {
        if (!m_sink)
            throw ProviderDisposedException(QStringLiteral("The notifier was disposed."));
        return m_sink->notifierState();
    }
    /// Publishes `next`. A build still loading is dropped: the state set here wins.
    void setState(AsyncValue<T> next)
    {
        if (m_sink)
            m_sink->setNotifierState(std::move(next));
    }

private:
    friend struct detail::NotifierAccess;
    detail::NotifierStateSink<AsyncValue<T>> *m_sink = nullptr;
};

} // namespace orvane
