#pragma once

// The account service's base URL for every owner of a SyncApi (the account controller, sync and
// the backups), reached through the state container so that tests can point it at a local
// service.

#include "core/sync/sync_api.h"
#include "platform/state/provider_container.h"

namespace orvane {

/// The compiled-in service base URL (accountServiceBaseUrl()).
inline const auto accountServiceUrlProvider
    = Provider<QString>(QStringLiteral("accountServiceUrl"), [](Ref &) { return accountServiceBaseUrl(); });

} // namespace orvane
