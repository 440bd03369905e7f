/*
 * Supplies the factory behind `routerProvider`, so router.h needs no AppRouter include.
 */
#include "router/router.h"

#include "router/app_router.h"

namespace orvane::detail {

std::shared_ptr<Router> makeAppRouter(Ref &)
{
    return std::make_shared<AppRouter>();
}

} // namespace orvane::detail
