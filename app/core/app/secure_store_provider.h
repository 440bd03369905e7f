#pragma once

// The app's one secure key store, reached through the state container so that tests can put an
// in-memory store in its place. By default it is the desktop's Secret Service; there is no
// clear-text fallback, so without a reachable keyring every call fails with a clear error.

#include "platform/secure/secure_store.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace orvane {

/// Makes the store over the desktop's Secret Service.
std::shared_ptr<SecureStore> openSecureStore();

inline const auto secureStoreProvider = Provider<std::shared_ptr<SecureStore>>(
    QStringLiteral("secureStore"), [](Ref &) { return openSecureStore(); });

} // namespace orvane
