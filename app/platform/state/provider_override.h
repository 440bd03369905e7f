#pragma once

// A replacement for a provider's body (or notifier factory), a family's body, or one family
// member's body, given to a ProviderContainer. Made by the definitions' overrideWith… methods.

#include "platform/state/provider_key.h"

#include <memory>
#include <utility>

namespace orvane {

class Override
{
public:
    /// `payload` is the replacement body as the definition that made this override expects it.
    Override(detail::ProviderKey key, bool wholeFamily, std::shared_ptr<const void> payload)
        : m_key(std::move(key))
        , m_wholeFamily(wholeFamily)
        , m_payload(std::move(payload))
    {
    }

    /// The provider or family member overridden; for a whole family only the origin is set.
    const detail::ProviderKey &key() const { return m_key; }
    /// True when every member of a family is overridden.
    bool wholeFamily() const { return m_wholeFamily; }
    const std::shared_ptr<const void> &payload() const { return m_payload; }

private:
    detail::ProviderKey m_key;
    bool m_wholeFamily;
    std::shared_ptr<const void> m_payload;
};

} // namespace orvane
