#pragma once

// Writes a syntax tree back as SQLite text. The text means the same to SQLite as the text it was
// parsed from; spacing, letter case, quoting and parentheses may differ.

#include "platform/sql/sql_ast.h"

namespace orvane::sql {

/// The statement as SQL text, without a trailing semicolon.
QString writeSql(const Statement &statement);
/// The select as SQL text.
QString writeSql(const SelectStatement &select);
/// The expression as SQL text.
QString writeSql(const Expression &expression);

/// `name` as written in SQL: bare when it is a plain word and no keyword, else double-quoted.
QString quoteIdentifier(const QString &name);
/// `value` as an SQL string literal, with every "'" doubled.
QString quoteString(const QString &value);

} // namespace orvane::sql
