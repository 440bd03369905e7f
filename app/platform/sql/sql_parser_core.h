#pragma once

// The recursive-descent reader behind SqlParser, shared by its statement and expression halves
// (sql_parser_statements.cpp, sql_parser_expressions.cpp). Not for use outside the parser.

#include "platform/sql/sql_ast.h"
#include "platform/sql/sql_token.h"

#include <QList>

namespace orvane::sql {

class ParserCore
{
public:
    ParserCore(const QList<Token> &tokens, qsizetype &pos)
        : m_tokens(tokens)
        , m_pos(pos)
    {
    }

    // Statements (sql_parser_statements.cpp).
    Statement statement();
    SelectStatement select(std::optional<WithClause> with = std::nullopt);
    SelectPtr selectPtr();
    bool atSelectStart(qsizetype ahead = 0) const;

    // Expressions (sql_parser_expressions.cpp).
    ExpressionPtr expression(int minLevel = 0);
    ExpressionPtr primary();
    ExpressionPtr caseExpression();
    ExpressionPtr functionCall();
    ExpressionList expressionList();
    std::vector<OrderingTerm> orderingTerms();
    WindowDefinition windowDefinition();
    QString typeName(bool inColumnDefinition);

    // Tokens.
    const Token &peek(qsizetype ahead = 0) const;
    const Token &advance();
    bool peekWord(QStringView word, qsizetype ahead = 0) const { return peek(ahead).isWord(word); }
    bool peekPunct(QStringView symbol, qsizetype ahead = 0) const { return peek(ahead).is(symbol); }
    bool acceptWord(QStringView word);
    bool acceptPunct(QStringView symbol);
    void expectWord(QStringView word);
    void expectPunct(QStringView symbol);
    [[noreturn]] void fail(const QString &what) const;

    /// Whether the token can be a name: a quoted name or a word that is not a reserved keyword.
    bool isName(qsizetype ahead = 0, bool allowString = false) const;
    /// Reads a name (quoted, a plain word, or a string where SQLite takes one as a name).
    QString name(bool allowString = true);
    /// Reads [AS] alias; an alias without AS must be a word that is no keyword at all.
    QString optionalAlias();

private:
    const QList<Token> &m_tokens;
    qsizetype &m_pos;
};

} // namespace orvane::sql
