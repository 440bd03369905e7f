#pragma once

// Visits every expression of a syntax tree in the order it appears in the text, parents before
// their children, so that callers can number placeholders or look for names.

#include "platform/sql/sql_ast.h"

#include <functional>

namespace orvane::sql {

using ExpressionVisitor = std::function<void(Expression &)>;

/// Calls `visit` on every expression of `statement`, in text order, parents first.
void forEachExpression(Statement &statement, const ExpressionVisitor &visit);
/// Calls `visit` on every expression of `select`, in text order, parents first.
void forEachExpression(SelectStatement &select, const ExpressionVisitor &visit);
/// Calls `visit` on `expression` and every expression inside it, in text order, parents first.
void forEachExpression(Expression &expression, const ExpressionVisitor &visit);

} // namespace orvane::sql
