#pragma once

// Splits SQLite statement text into tokens, dropping white space and comments.

#include "platform/sql/sql_token.h"

#include <QList>

namespace orvane::sql {

/// The tokens of `sql`, ending with one End token. Throws SqlSyntaxException for an unterminated
/// string or quoted name, a malformed number, blob or parameter, or a character SQLite does not
/// know.
QList<Token> tokenizeSql(const QString &sql);

} // namespace orvane::sql
