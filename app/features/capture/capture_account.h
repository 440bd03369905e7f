#pragma once

// What a recording needs to know of the account: whether it is signed in (cloud processing is
// considered only then). A provider of its own, so capture tests choose the answer without
// building an account controller and its secure store.

#include "core/sync/account_controller.h"
#include "platform/state/provider_container.h"

namespace orvane {

/// True while the account controller's state is signed in (an account still being read counts as
/// signed out).
inline const auto accountSignedInProvider = Provider<bool>(QStringLiteral("accountSignedIn"), [](Ref &ref) {
    return ref.watch(accountControllerProvider).isSignedIn();
});

} // namespace orvane
