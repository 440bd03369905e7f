#include "features/settings/pro_usage_provider.h"

#include "core/sync/account_controller.h"

namespace orvane {

namespace detail {

QCoro::Task<std::optional<ProUsage>> loadProUsage(Ref &ref)
{
    ref.watch(accountControllerProvider);
    const std::shared_ptr<AccountController> account = ref.notifier(accountControllerProvider).shared_from_this();
    try {
        auto asking = account->proUsage();
        const ProUsage usage = co_await asking;
        co_return usage;
    } catch (const std::exception &) {
        // Signed out, offline or refused: the row shows no figures, which says as much.
    }
    co_return std::nullopt;
}

} // namespace detail

} // namespace orvane
