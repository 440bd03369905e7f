/*
 * Passes value changes and lost listeners on to the container through a raw pointer that the
 * element does not own.
 */
#include "platform/state/provider_element.h"

#include "platform/state/provider_container.h"

namespace orvane::detail {

ElementBase::ElementBase(ElementInit init)
    : m_container(init.container)
    , m_key(std::move(init.key))
    , m_name(std::move(init.name))
    , m_disposal(init.disposal)
{
}

ElementBase::~ElementBase() = default;

void ElementBase::notifyDependents(ChangeReason reason)
{
    m_container->notifyDependents(*this, reason);
}

void ElementBase::usageDropped()
{
    // A keep-alive or already disposed element asks for no flush.
    if (!m_disposed && autoDispose())
        m_container->scheduleFlush();
}

} // namespace orvane::detail
