/*
 * Hands a notifier the Ref of its element's latest build, or throws when element or Ref is gone.
 */
#include "platform/state/notifier.h"

#include "platform/state/provider_element.h"
#include "platform/state/ref.h"

namespace orvane {

Ref &NotifierBase::ref() const
{
    if (!m_element || !m_element->currentRef())
        throw ProviderDisposedException(QStringLiteral("The notifier was disposed."));
    return *m_element->currentRef();
}

} // namespace orvane
