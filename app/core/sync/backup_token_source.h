#pragma once

// The token provider that the backup services are built with: the account controller's fresh
// token, without keeping the controller alive.

#include "core/sync/backup_service_types.h"

#include <memory>

namespace orvane {

class AccountController;

/// AccountController::freshToken of `account` while it lives; "not signed in" once it is gone.
BackupTokenProvider freshTokenSource(std::weak_ptr<AccountController> account);

} // namespace orvane
