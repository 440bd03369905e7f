#pragma once

// The rewriting that stamps local writes with the clock: CREATE TABLE gains the clock columns,
// INSERT and UPDATE set hlc, node_id and modified from three placeholders after the caller's
// arguments, and DELETE becomes an UPDATE that leaves a tombstone. The executors bind the clock
// values to those placeholders.

#include "platform/sql/sql_ast.h"

namespace orvane::ClockStamping {

/// Appends is_deleted INTEGER DEFAULT 0, hlc, node_id and modified TEXT NOT NULL after the
/// table's own columns.
void addClockColumns(sql::CreateTableStatement &create);

/// Adds hlc, node_id, modified to the column list and ?(n+1), ?(n+2), ?(n+3) to every VALUES row
/// or to the result columns of every part of a SELECT source, and the same assignments to every
/// DO UPDATE of its upserts; n is `argumentCount`. Throws UnimplementedFeatureException for a
/// DEFAULT VALUES source.
void stampInsert(sql::InsertStatement &insert, qsizetype argumentCount);

/// Appends hlc = ?(n+1), node_id = ?(n+2), modified = ?(n+3) to the SET list.
void stampUpdate(sql::UpdateStatement &update, qsizetype argumentCount);

/// The UPDATE of the same table, WHERE, RETURNING and WITH that sets is_deleted = ?(n+1),
/// hlc = ?(n+2), node_id = ?(n+3), modified = ?(n+4).
sql::UpdateStatement deleteAsTombstone(sql::DeleteStatement &&del, qsizetype argumentCount);

} // namespace orvane::ClockStamping
