#include "core/sync/backup_token_source.h"

#include "core/sync/account_controller.h"

namespace orvane {

namespace {

// A free coroutine, so that its frame holds its own copy of the handle rather than a reference
// into the lambda that calls it.
QCoro::Task<QString> freshTokenOf(std::weak_ptr<AccountController> account)
{
    const auto owner = account.lock();
    if (!owner)
        throw AccountStateException::notSignedIn();
    auto refreshing = owner->freshToken();
    const QString token = co_await refreshing;
    co_return token;
}

} // namespace

BackupTokenProvider freshTokenSource(std::weak_ptr<AccountController> account)
{
    return [account] { return freshTokenOf(account); };
}

} // namespace orvane
