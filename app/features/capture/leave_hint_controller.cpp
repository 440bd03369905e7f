/*
 * Reads and writes one stored flag through coroutines that turn a failed open into a null store,
 * so that failure does not reach their callers as an exception.
 */
#include "features/capture/leave_hint_controller.h"

#include "core/app/preferences_provider.h"

#include <memory>

namespace orvane {

namespace {

// The store, or null when it cannot be opened.
QCoro::Task<std::shared_ptr<Preferences>> openOrNull(QCoro::Task<std::shared_ptr<Preferences>> opening)
{
    try {
        auto store = co_await std::move(opening);
        co_return store;
    } catch (...) {
        co_return std::shared_ptr<Preferences>();
    }
}

} // namespace

bool LeaveHintController::build(Ref &)
{
    return false;
}

QCoro::Task<bool> LeaveHintController::wasShown()
{
    // Keeps the controller alive while the coroutine is suspended below, even if its other owners
    // let go.
    const auto self = shared_from_this();
    if (!mounted())
        co_return true;
    auto opening = openOrNull(ref().readFuture(preferencesProvider));
    const auto store = co_await std::move(opening);
    if (!store)
        co_return true;
    try {
        co_return store->getBool(key()).value_or(false);
    } catch (...) {
        co_return true;
    }
}

QCoro::Task<void> LeaveHintController::markShown()
{
    const auto self = shared_from_this();
    // Set before the store is opened, so this run counts the hint as shown even when nothing can
    // be written.
    setState(true);
    if (!mounted())
        co_return;
    auto opening = openOrNull(ref().readFuture(preferencesProvider));
    const auto store = co_await std::move(opening);
    if (!store)
        co_return;
    try {
        store->setBool(key(), true);
    } catch (...) {
        // Kept for this run; the hint may show once more after a restart.
    }
}

} // namespace orvane
