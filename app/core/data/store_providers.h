#pragma once

// The inputs of the note store's opening, each a future provider computed once per run, and the
// opening itself, which the note repository's provider runs.

#include "core/data/orvane_database.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace orvane {

namespace detail {
QCoro::Task<QString> loadDbPath(Ref &ref);
QCoro::Task<QString> loadDbKey(Ref &ref);
QCoro::Task<QString> loadNodeId(Ref &ref);
} // namespace detail

/// The database file: the application data folder + "/orvane.db". Fails with AppFolderException
/// when the platform names no data folder.
inline const auto dbPathProvider = FutureProvider<QString>(QStringLiteral("dbPath"), &detail::loadDbPath);

/// The database key from the secure store (KeyManager::getOrCreateKey). Fails with
/// SecureStoreException when no keyring is reachable; there is no clear-text fallback.
inline const auto dbKeyProvider = FutureProvider<QString>(QStringLiteral("dbKey"), &detail::loadDbKey);

/// The replica's node id from the secure store, made when absent (getOrCreateNodeId).
inline const auto nodeIdProvider = FutureProvider<QString>(QStringLiteral("nodeId"), &detail::loadNodeId);

/// Opens the note database for the provider that owns `ref`: waits for the path, the key and the
/// node id (fetched in parallel), then opens with recovery (openDbWithRecovery) for the running
/// copy's install kind, asking through the recovery prompt (dbRecoveryPromptProvider) when an
/// unreadable library has to give way to an empty one. Any failure of the three inputs or of the
/// open passes on.
QCoro::Task<std::unique_ptr<OrvaneDatabase>> openNoteDatabase(Ref &ref);

} // namespace orvane
