#include "core/app/asr_gpu_flags.h"

#include "platform/prefs/preferences.h"

namespace orvane {

bool AsrGpuLockedController::build(Ref &)
{
    return false;
}

void AsrGpuLockedController::markLocked()
{
    if (!state())
        setState(true);
}

bool AsrGpuRestartPendingController::build(Ref &)
{
    return false;
}

bool AsrGpuRestartPendingController::set()
{
    setState(true);
    return true;
}

AsrGpuHintController::AsrGpuHintController(PreferencesSource source)
    : m_source(std::move(source))
{
}

bool AsrGpuHintController::build(Ref &)
{
    return false;
}

namespace {

// The store, or null when it cannot be had. Takes the source by value: the controller may be
// gone by the time the store arrives.
QCoro::Task<Preferences *> openStore(AsrGpuHintController::PreferencesSource source)
{
    if (!source)
        co_return nullptr;
    try {
        auto opening = source();
        Preferences *store = co_await std::move(opening);
        co_return store;
    } catch (...) {
        co_return nullptr;
    }
}

} // namespace

QCoro::Task<bool> AsrGpuHintController::wasShown()
{
    auto opening = openStore(m_source);
    Preferences *store = co_await std::move(opening);
    if (!store)
        co_return true;
    co_return store->getBool(key()).value_or(false);
}

QCoro::Task<void> AsrGpuHintController::markShown()
{
    setState(true);
    auto opening = openStore(m_source);
    Preferences *store = co_await std::move(opening);
    if (!store)
        co_return;
    try {
        store->setBool(key(), true);
    } catch (...) {
        // The flag is kept for this run; the hint may show once more after a restart.
    }
}

} // namespace orvane
