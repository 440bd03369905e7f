/*
 * Guards a build's handle in two steps: the owner must exist undisposed, and new dependencies also
 * need a build still active. The owner is held weakly, so a leftover Ref does not keep its element
 * alive.
 */
#include "platform/state/ref.h"

#include "platform/state/provider_container.h"

namespace orvane {

Ref::Ref(ProviderContainer &container, std::weak_ptr<detail::ElementBase> owner)
    : m_container(&container)
    , m_owner(std::move(owner))
{
}

Ref::~Ref() = default;

void Ref::onDispose(std::function<void()> callback)
{
    // A load that finishes after its build was torn down still gets to release what it opened.
    auto owner = m_owner.lock();
    // Runs inside the caller's own call, so an exception from the callback reaches the caller
    // instead of being logged.
    if (!m_active || !owner || owner->isDisposed()) {
        callback();
        return;
    }
    m_disposers.push_back(std::move(callback));
}

std::shared_ptr<detail::ElementBase> Ref::requireMounted() const
{
    auto owner = m_owner.lock();
    if (!owner || owner->isDisposed())
        throw ProviderDisposedException(QStringLiteral("A provider's Ref was used after the provider was disposed."));
    return owner;
}

std::shared_ptr<detail::ElementBase> Ref::requireActive() const
{
    // Disposal is tested first, so a disposed provider reports that rather than an invalidated
    // build.
    auto owner = requireMounted();
    if (!m_active)
        throwInactive();
    return owner;
}

void Ref::throwInactive() const
{
    auto owner = m_owner.lock();
    throw ProviderDisposedException((owner ? owner->name() : QStringLiteral("A provider"))
                                    + QStringLiteral(" was invalidated; its old build cannot add dependencies."));
}

} // namespace orvane
