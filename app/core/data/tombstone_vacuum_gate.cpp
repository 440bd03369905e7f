/*
 * Lets the vacuum it is given run only when a day has passed since the time kept in the
 * preferences, and renews that time after a success.
 */
#include "core/data/tombstone_vacuum_gate.h"

#include "platform/prefs/preferences.h"
#include "platform/time/clock.h"

namespace orvane {

namespace {
constexpr qint64 kDayMillis = 86400000;
}

QCoro::Task<int> runTombstoneVacuumGate(std::shared_ptr<Preferences> preferences, TombstoneVacuum vacuum)
{
    // A missing value counts as 0, the epoch, so the first call finds the gate open.
    const qint64 last = preferences->getInt(tombstoneVacuumAtKey()).value_or(0);
    if (Clock::current().nowMillis() - last < kDayMillis)
        co_return 0;
    int count = 0;
    try {
        auto vacuuming = vacuum();
        count = co_await vacuuming;
    } catch (...) {
        co_return 0;
    }
    try {
        preferences->setInt(tombstoneVacuumAtKey(), Clock::current().nowMillis());
    } catch (...) {
        // The vacuum ran; the gate simply opens again at the next call.
    }
    co_return count;
}

} // namespace orvane
