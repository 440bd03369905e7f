#pragma once

// The daily gate of the tombstone vacuum: the vacuum runs at most once per 24 hours, counted from
// its last success, which is kept in the preference store.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orvane {

class Preferences;

/// The preference key of the last successful vacuum, in epoch milliseconds.
inline QString tombstoneVacuumAtKey()
{
    return QStringLiteral("orvane_tombstone_vacuum_at");
}

/// Runs one vacuum and gives the number of tombstones it removed.
using TombstoneVacuum = std::function<QCoro::Task<int>()>;

/// Runs `vacuum` when the last success is 24 hours ago or more (or never happened), then stores
/// the time read after it; gives its count. Gives 0, storing nothing, when the gate is closed or
/// the vacuum fails, so that a failed vacuum is tried again at the next call. Never throws.
QCoro::Task<int> runTombstoneVacuumGate(std::shared_ptr<Preferences> preferences, TombstoneVacuum vacuum);

} // namespace orvane
