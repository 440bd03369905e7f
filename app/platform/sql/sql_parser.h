#pragma once

// Parses SQLite statement text into the syntax tree of sql_ast.h. It reads the statement kinds
// the replicated store needs (SELECT, INSERT, UPDATE, DELETE, CREATE TABLE, BEGIN, COMMIT) with
// SQLite's grammar and precedence; any other text is a SqlSyntaxException.

#include "platform/sql/sql_ast.h"
#include "platform/sql/sql_token.h"

#include <QList>

#include <vector>

namespace orvane::sql {

/// Reads the statements of one text in order.
class SqlParser
{
public:
    /// Tokenises `sql`; throws SqlSyntaxException when it cannot be tokenised.
    explicit SqlParser(const QString &sql);

    /// The next statement, skipping empty ones (";"). Throws SqlSyntaxException.
    Statement next();
    /// Whether only semicolons remain.
    bool atEnd() const;

    /// One expression (all of the text). Throws SqlSyntaxException.
    ExpressionPtr expression();

private:
    QList<Token> m_tokens;
    qsizetype m_pos = 0;
};

/// The one statement of `sql` (trailing semicolons allowed). Throws SqlSyntaxException when the
/// text does not parse or holds more than one statement.
Statement parseStatement(const QString &sql);

/// Every statement of `sql`, in order. Throws SqlSyntaxException.
std::vector<Statement> parseStatements(const QString &sql);

/// The expression that is all of `sql`. Throws SqlSyntaxException.
ExpressionPtr parseExpression(const QString &sql);

} // namespace orvane::sql
