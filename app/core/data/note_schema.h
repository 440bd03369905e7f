#pragma once

// The schema of the note database: creation at the current version and the upgrade steps from
// every older one. Columns added by upgrades come after the clock columns of a table, so every
// statement of the app names its columns.

#include "platform/db/db_executor.h"

#include <QCoroTask>

namespace orvane::NoteSchema {

/// The schema version this build creates and upgrades to.
constexpr int kVersion = 16;

/// The index on notes (is_deleted, position) that finds the highest position of the live notes
/// without reading them all.
inline constexpr char16_t kLivePositionIndex[] = u"idx_notes_live_position";

/// Whether the open database needs migrate(): its user_version is not kVersion, or it lacks an
/// index this build adds to every schema (a file written by an earlier build of version 16).
QCoro::Task<bool> needsMigration(DbExecutor &connection);

/// Reads user_version inside the open transaction `transaction` and brings the schema to kVersion:
/// creates it at 0, runs the upgrade steps above the stored version from 1 to 15, leaves a newer
/// schema as it is; then adds the index on the live notes' positions when it is missing and marks
/// the schema kVersion. The caller's transaction makes it all or nothing.
QCoro::Task<> migrate(DbExecutor &transaction);

} // namespace orvane::NoteSchema
