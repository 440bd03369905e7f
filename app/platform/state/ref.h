#pragma once

// The handle a provider's body (or a notifier's build) gets from the container. One Ref belongs
// to one build: when the provider is invalidated, that build is torn down (listeners cancelled,
// dispose callbacks run) and its Ref stops adding dependencies; reads keep working until the
// provider is disposed.

#include "platform/state/broadcast.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace orvane {

class ProviderContainer;

namespace detail {
class ElementBase;
}

class Ref
{
public:
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref();

    /// Reads `provider` and depends on it: when its value changes (also by an invalidation that
    /// yields a different value), this provider is computed again. Rethrows the failure of a
    /// plain provider.
    template<typename P>
    typename P::Element::Value watch(const P &provider);
    /// Reads a part of `provider` and depends on that part only: this provider is computed again
    /// when `select` gives a different result.
    template<typename P, typename Select>
    auto watch(const P &provider, Select select);
    /// Reads `provider` without depending on it.
    template<typename P>
    typename P::Element::Value read(const P &provider);
    /// The notifier of a notifier provider, to call its methods; no dependency.
    template<typename P>
    typename P::Element::Notifier &notifier(const P &provider);
    /// Awaits the data of a future provider or async notifier and depends on its current load:
    /// an invalidation of it computes this provider again, a finished load does not.
    template<typename P>
    QCoro::Task<typename P::Element::Data> watchFuture(const P &provider);
    /// Awaits the data of a future provider or async notifier without depending on it.
    template<typename P>
    QCoro::Task<typename P::Element::Data> readFuture(const P &provider);
    /// Calls `listener` with each new value of `provider` until this build is torn down. The
    /// listener keeps the provider alive but does not make this one compute again.
    template<typename P, typename F>
    void listen(const P &provider, F &&listener);
    /// Runs `callback` when this build is torn down: on invalidation (before the next build) and
    /// on disposal, the latest registered first. Registered after the teardown (by a load that
    /// outlived its build), it runs at once. A callback that throws is logged; the others still run.
    void onDispose(std::function<void()> callback);
    /// Invalidates a provider, a family member or a whole family.
    template<typename T>
    void invalidate(const T &target);

private:
    friend class ProviderContainer;

    Ref(ProviderContainer &container, std::weak_ptr<detail::ElementBase> owner);
    /// The provider this Ref belongs to; throws once it is disposed.
    std::shared_ptr<detail::ElementBase> requireMounted() const;
    /// The same, and throws when this build was torn down.
    std::shared_ptr<detail::ElementBase> requireActive() const;
    void throwInactive() const;

    ProviderContainer *m_container;
    std::weak_ptr<detail::ElementBase> m_owner;
    bool m_active = true;
    std::vector<std::function<void()>> m_disposers;
    std::vector<Subscription> m_subscriptions;
};

} // namespace orvane
