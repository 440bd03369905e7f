#pragma once

// Statement helpers of the replicated store: placeholder numbering and the narrowing of a
// changeset's per-table select.

#include "crdt/hlc.h"
#include "platform/sql/sql_ast.h"

#include <optional>

namespace orvane::SqlUtil {

/// `sql` with every bare "?" numbered by its position among all placeholders ("?1", "?2"…);
/// a text without bare placeholders, or that does not parse as one statement, comes back
/// unchanged.
QString transformAutomaticExplicitSql(const QString &sql);

/// Numbers the bare placeholders of `statement` in place, in order of appearance, by their
/// position among all its placeholders; numbered ones keep their numbers. Returns how many it
/// numbered.
qsizetype transformAutomaticExplicit(sql::Statement &statement);

/// The SELECT narrowed to rows of `onlyNodeId` (node_id = …) modified after `modifiedAfter`
/// (modified > its text), ANDed left to right before the select's own WHERE. The values are
/// written as quoted string literals. Throws sql::SqlSyntaxException when `select` does not
/// parse, std::invalid_argument when it is not one plain SELECT.
QString addChangesetClauses(const QString &select, const std::optional<Hlc> &modifiedAfter = std::nullopt,
                            const std::optional<QString> &onlyNodeId = std::nullopt);

} // namespace orvane::SqlUtil
