/*
 * Turns the token list of an SQL text into statement structures by recursive descent, without
 * stepping back. The ParserCore helpers come in three strengths: peeking leaves the position
 * alone, accepting consumes a token on a match, and expecting throws through fail() when there is
 * no match. ParserCore::statement() picks a clause function by the leading word, and those
 * functions call one another in grammar order, so the order of their calls is the grammar.
 * SqlParser keeps the tokens and m_pos between calls and hands both to a short-lived ParserCore,
 * so next() yields one statement at a time until atEnd() holds.
 */
#include "platform/sql/sql_keywords.h"
#include "platform/sql/sql_parser.h"
#include "platform/sql/sql_parser_core.h"
#include "platform/sql/sql_syntax_exception.h"
#include "platform/sql/sql_tokenizer.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane::sql {

// ---------------------------------------------------------------------------------------------
// Tokens

const Token &ParserCore::peek(qsizetype ahead) const
{
    // The index is clamped to the last token, so looking past the end yields the End token again:
    // with 5 tokens and m_pos at 4, peek(2) reads index 4, not 6. The list must therefore hold at
    // least the End token, which tokenizeSql() appends even for empty text.
    const qsizetype index = qMin(m_pos + ahead, m_tokens.size() - 1);
    return m_tokens.at(index);
}

const Token &ParserCore::advance()
{
    const Token &token = peek();
    // The End token is not stepped over, so m_pos stays inside the list however often this is
    // called. The returned reference is to the list element, so it still names the consumed token
    // after the step.
    if (token.type != TokenType::End)
        ++m_pos;
    return token;
}

bool ParserCore::acceptWord(QStringView word)
{
    if (!peekWord(word))
        return false;
    advance();
    return true;
}

bool ParserCore::acceptPunct(QStringView symbol)
{
    if (!peekPunct(symbol))
        return false;
    advance();
    return true;
}

void ParserCore::expectWord(QStringView word)
{
    if (!acceptWord(word))
        fail(u"Expected %1"_s.arg(word.toString()));
}

void ParserCore::expectPunct(QStringView symbol)
{
    if (!acceptPunct(symbol))
        fail(u"Expected \"%1\""_s.arg(symbol.toString()));
}

// Reports the token at the current position and its offset, so a caller must fail before consuming
// the token it objects to. A missing "=" before FROM reads: Expected "=" near "FROM". Several
// callers have no return after this call and rely on it throwing.
void ParserCore::fail(const QString &what) const
{
    const Token &token = peek();
    const QString near = token.type == TokenType::End ? u"at the end"_s : u"near \"%1\""_s.arg(token.text);
    throw SqlSyntaxException(what + u' ' + near, token.offset);
}

bool ParserCore::isName(qsizetype ahead, bool allowString) const
{
    const Token &token = peek(ahead);
    switch (token.type) {
    case TokenType::QuotedIdentifier:
        return true;
    case TokenType::String:
        return allowString;
    case TokenType::Word:
        // A keyword passes as a name only when it is also non-reserved; any other unquoted word
        // passes as it is.
        return !isSqlKeyword(token.text) || isNonReservedKeyword(token.text);
    default:
        return false;
    }
}

// Returns the token's value rather than its text, so a quoted name comes back without its quotes
// and with doubled quotes already reduced to one.
QString ParserCore::name(bool allowString)
{
    if (!isName(0, allowString))
        fail(u"Expected a name"_s);
    return advance().value;
}

QString ParserCore::optionalAlias()
{
    if (acceptWord(u"AS"))
        return name();
    // Without AS, an unquoted keyword is refused even if it is non-reserved, because it may start
    // the next clause: in "FROM t WHERE" the WHERE must stay unread. After AS there is no such
    // doubt, so name() also takes the non-reserved ones.
    const Token &token = peek();
    if (token.type == TokenType::QuotedIdentifier || token.type == TokenType::String
        || (token.type == TokenType::Word && !isSqlKeyword(token.text)))
        return advance().value;
    // An empty string means that no alias was given; the position has not moved.
    return {};
}

// ---------------------------------------------------------------------------------------------
// Shared clauses

namespace {

ConflictResolution conflictResolution(ParserCore &p)
{
    static const std::pair<QStringView, ConflictResolution> modes[] = {
        {u"ROLLBACK", ConflictResolution::Rollback}, {u"ABORT", ConflictResolution::Abort},
        {u"REPLACE", ConflictResolution::Replace},   {u"FAIL", ConflictResolution::Fail},
        {u"IGNORE", ConflictResolution::Ignore},
    };
    for (const auto &[word, mode] : modes) {
        if (p.acceptWord(word))
            return mode;
    }
    // Reached when none of the five words matched. No return follows, as fail() leaves by
    // exception.
    p.fail(u"Expected a conflict resolution"_s);
}

// ON CONFLICT <resolution> of a constraint.
ConflictResolution constraintConflict(ParserCore &p)
{
    // Both words are checked before either is consumed, so an ON that starts something else is
    // left for the caller.
    if (!p.peekWord(u"ON") || !p.peekWord(u"CONFLICT", 1))
        return ConflictResolution::Unspecified;
    p.advance();
    p.advance();
    return conflictResolution(p);
}

// Reads at least one name: "()" fails in name(), so callers for which the list is optional test
// for "(" first.
QStringList nameList(ParserCore &p)
{
    QStringList names;
    p.expectPunct(u"(");
    do {
        names.append(p.name());
    } while (p.acceptPunct(u","));
    p.expectPunct(u")");
    return names;
}

std::vector<IndexedColumn> indexedColumns(ParserCore &p)
{
    std::vector<IndexedColumn> columns;
    p.expectPunct(u"(");
    do {
        IndexedColumn column;
        // The column is read as a whole expression, which covers plain names and indexed
        // expressions alike. Without ASC or DESC the order keeps its initial value, so an explicit
        // ASC can be told from none.
        column.expression = p.expression();
        if (p.acceptWord(u"ASC"))
            column.order = SortOrder::Asc;
        else if (p.acceptWord(u"DESC"))
            column.order = SortOrder::Desc;
        columns.push_back(std::move(column));
    } while (p.acceptPunct(u","));
    p.expectPunct(u")");
    return columns;
}

WithClause withClause(ParserCore &p)
{
    p.expectWord(u"WITH");
    WithClause with;
    with.recursive = p.acceptWord(u"RECURSIVE");
    do {
        CommonTableExpression cte;
        cte.name = p.name();
        // The column list is optional, so nameList() is entered only when its opening parenthesis
        // is there.
        if (p.peekPunct(u"("))
            cte.columns = nameList(p);
        p.expectWord(u"AS");
        // NOT commits to NOT MATERIALIZED. With neither form, materialization keeps its initial
        // value.
        if (p.acceptWord(u"NOT")) {
            p.expectWord(u"MATERIALIZED");
            cte.materialization = CommonTableExpression::Materialization::NotMaterialized;
        } else if (p.acceptWord(u"MATERIALIZED")) {
            cte.materialization = CommonTableExpression::Materialization::Materialized;
        }
        p.expectPunct(u"(");
        // The nested select may open with a WITH clause of its own, which select() reads, so this
        // function can be entered again from here.
        cte.select = p.selectPtr();
        p.expectPunct(u")");
        with.tables.push_back(std::move(cte));
    } while (p.acceptPunct(u","));
    return with;
}

std::vector<ResultColumn> resultColumns(ParserCore &p)
{
    std::vector<ResultColumn> columns;
    do {
        ResultColumn column;
        if (p.acceptPunct(u"*")) {
            column.kind = ResultColumn::Kind::Star;
        } else if (p.isName() && p.peekPunct(u".", 1) && p.peekPunct(u"*", 2)) {
            // Three tokens were checked before any was consumed. "t.*" ends up here, while "t.id"
            // falls through to expression() with the position still on t. The two advance() calls
            // step over the dot and the star.
            column.kind = ResultColumn::Kind::TableStar;
            column.table = p.name();
            p.advance();
            p.advance();
        } else {
            column.expression = p.expression();
            column.alias = p.optionalAlias();
        }
        columns.push_back(std::move(column));
    } while (p.acceptPunct(u","));
    return columns;
}

// An empty result means that there was no RETURNING, since resultColumns() yields at least one
// column. The INSERT, UPDATE and DELETE functions call this last, after their other clauses.
std::vector<ResultColumn> returningClause(ParserCore &p)
{
    if (!p.acceptWord(u"RETURNING"))
        return {};
    return resultColumns(p);
}

std::vector<Assignment> assignments(ParserCore &p)
{
    std::vector<Assignment> list;
    do {
        Assignment assignment;
        if (p.peekPunct(u"(")) {
            assignment.columns = nameList(p);
            // Records the parenthesized form, so that "(a) = 1" and "a = 1" stay distinct although
            // both hold one column name.
            assignment.columnList = true;
        } else {
            assignment.columns.append(p.name());
        }
        p.expectPunct(u"=");
        assignment.value = p.expression();
        list.push_back(std::move(assignment));
    } while (p.acceptPunct(u","));
    return list;
}

// Leaves both output arguments untouched when neither form follows. Two words are checked before
// consuming, so a lone NOT stays unread.
void indexing(ParserCore &p, TableSource::Indexing &indexing, QString &indexName)
{
    if (p.peekWord(u"INDEXED") && p.peekWord(u"BY", 1)) {
        p.advance();
        p.advance();
        indexing = TableSource::Indexing::IndexedBy;
        indexName = p.name();
    } else if (p.peekWord(u"NOT") && p.peekWord(u"INDEXED", 1)) {
        p.advance();
        p.advance();
        indexing = TableSource::Indexing::NotIndexed;
    }
}

// [schema.]name [AS alias] [INDEXED BY index | NOT INDEXED] of UPDATE and DELETE.
QualifiedTable qualifiedTable(ParserCore &p)
{
    QualifiedTable table;
    // The first name is taken as the table and moved to the schema if a dot follows: "main.t"
    // first sets name to main, then schema to main and name to t.
    table.name = p.name();
    if (p.acceptPunct(u".")) {
        table.schema = table.name;
        table.name = p.name();
    }
    // An alias needs the word AS here, unlike in a FROM clause, where optionalAlias() also takes a
    // bare word.
    if (p.acceptWord(u"AS"))
        table.alias = p.name();
    indexing(p, table.indexing, table.indexName);
    return table;
}

// Declared ahead because tableSource() and joinClause() call each other: a parenthesized source
// may itself be a join.
JoinClause joinClause(ParserCore &p);

TableSource tableSource(ParserCore &p)
{
    TableSource source;
    if (p.acceptPunct(u"(")) {
        // After "(", SELECT, VALUES or WITH means a subquery and anything else a nested join. In
        // "((SELECT 1))" the outer pair is followed by another "(", so it becomes a Join whose
        // first source is the Subquery.
        if (p.atSelectStart()) {
            source.kind = TableSource::Kind::Subquery;
            source.select = p.selectPtr();
        } else {
            source.kind = TableSource::Kind::Join;
            source.join = std::make_unique<JoinClause>(joinClause(p));
        }
        p.expectPunct(u")");
        source.alias = p.optionalAlias();
        return source;
    }
    source.name = p.name();
    if (p.acceptPunct(u".")) {
        source.schema = source.name;
        source.name = p.name();
    }
    // A parenthesis directly after the name makes this a table-valued function. An empty argument
    // list is caught before expressionList() is called, so "f()" leaves arguments empty. INDEXED
    // BY is not read for functions.
    if (p.acceptPunct(u"(")) {
        source.kind = TableSource::Kind::Function;
        if (!p.peekPunct(u")"))
            source.arguments = p.expressionList();
        p.expectPunct(u")");
        source.alias = p.optionalAlias();
        return source;
    }
    // The alias is tried before INDEXED BY and before any join word, so INDEXED, NATURAL, LEFT and
    // the like must be known to isSqlKeyword(); otherwise "t LEFT JOIN u" would give t the alias
    // LEFT.
    source.alias = p.optionalAlias();
    indexing(p, source.indexing, source.indexName);
    return source;
}

// Returns nothing, with the position unchanged, when no further join follows; that ends the loop
// in joinClause(). A comma counts as a join operator and returns op with its initial values.
std::optional<JoinOperator> joinOperator(ParserCore &p)
{
    JoinOperator op;
    if (p.acceptPunct(u","))
        return op;
    // Counts the words recognised so far without consuming them, so the operator is taken either
    // whole or not at all.
    qsizetype ahead = 0;
    if (p.peekWord(u"NATURAL", ahead)) {
        op.natural = true;
        ++ahead;
    }
    op.kind = JoinOperator::Kind::Plain;
    if (p.peekWord(u"LEFT", ahead) || p.peekWord(u"RIGHT", ahead) || p.peekWord(u"FULL", ahead)) {
        op.kind = p.peekWord(u"LEFT", ahead) ? JoinOperator::Kind::Left
            : p.peekWord(u"RIGHT", ahead)    ? JoinOperator::Kind::Right
                                             : JoinOperator::Kind::Full;
        ++ahead;
        if (p.peekWord(u"OUTER", ahead)) {
            op.outer = true;
            ++ahead;
        }
    } else if (p.peekWord(u"INNER", ahead)) {
        op.kind = JoinOperator::Kind::Inner;
        ++ahead;
    } else if (p.peekWord(u"CROSS", ahead)) {
        op.kind = JoinOperator::Kind::Cross;
        ++ahead;
    }
    if (!p.peekWord(u"JOIN", ahead)) {
        // Join words without JOIN are an error. As nothing was consumed, the message points at the
        // first of them, such as LEFT in "LEFT OUTER b".
        if (ahead > 0)
            p.fail(u"Expected JOIN"_s);
        return std::nullopt;
    }
    // The bound is inclusive because ahead does not count JOIN itself: "NATURAL LEFT OUTER JOIN"
    // gives ahead = 3 and takes four steps.
    for (qsizetype i = 0; i <= ahead; ++i)
        p.advance();
    return op;
}

// Builds a flat list in source order, not a tree: "a, b JOIN c ON x" gives a as first, then b with
// the comma operator, then c with the join and its condition.
JoinClause joinClause(ParserCore &p)
{
    JoinClause clause;
    clause.first = tableSource(p);
    while (auto op = joinOperator(p)) {
        JoinPart part;
        part.op = *op;
        part.source = tableSource(p);
        // "ON CONFLICT" after an INSERT's SELECT source starts its upsert, not a join condition.
        if (p.peekWord(u"ON") && !p.peekWord(u"CONFLICT", 1)) {
            p.advance();
            part.on = p.expression();
        } else if (p.acceptWord(u"USING")) {
            part.usingColumns = nameList(p);
        }
        clause.joins.push_back(std::move(part));
    }
    return clause;
}

SelectCore selectCore(ParserCore &p)
{
    SelectCore core;
    // A VALUES core ends after its rows and takes no FROM, WHERE or GROUP BY. The lengths of the
    // rows are not compared here, so "VALUES (1, 2), (3)" is read as two rows.
    if (p.acceptWord(u"VALUES")) {
        core.isValues = true;
        do {
            p.expectPunct(u"(");
            core.rows.push_back(p.expressionList());
            p.expectPunct(u")");
        } while (p.acceptPunct(u","));
        return core;
    }
    p.expectWord(u"SELECT");
    if (p.acceptWord(u"DISTINCT"))
        core.distinct = true;
    else if (p.acceptWord(u"ALL"))
        core.all = true;
    core.columns = resultColumns(p);
    if (p.acceptWord(u"FROM"))
        core.from = joinClause(p);
    if (p.acceptWord(u"WHERE"))
        core.where = p.expression();
    if (p.acceptWord(u"GROUP")) {
        p.expectWord(u"BY");
        core.groupBy = p.expressionList();
    }
    if (p.acceptWord(u"HAVING"))
        core.having = p.expression();
    // WINDOW opens the clause only when a name and AS follow; otherwise it stays unread. Each
    // further window needs its own name and AS but not the word WINDOW.
    if (p.peekWord(u"WINDOW") && p.isName(1) && p.peekWord(u"AS", 2)) {
        p.advance();
        do {
            NamedWindow window;
            window.name = p.name();
            p.expectWord(u"AS");
            p.expectPunct(u"(");
            window.definition = p.windowDefinition();
            p.expectPunct(u")");
            core.windows.push_back(std::move(window));
        } while (p.acceptPunct(u","));
    }
    return core;
}

// ---------------------------------------------------------------------------------------------
// Statements

InsertStatement insertStatement(ParserCore &p, std::optional<WithClause> with)
{
    InsertStatement insert;
    // WITH comes before the verb, so statement() has read it already and passes it in. The verb
    // itself is still unread.
    insert.with = std::move(with);
    if (p.acceptWord(u"REPLACE")) {
        // "REPLACE INTO" sets this flag, while "INSERT OR REPLACE INTO" sets orMode, which keeps
        // the two spellings apart.
        insert.replaceVerb = true;
    } else {
        p.expectWord(u"INSERT");
        if (p.acceptWord(u"OR"))
            insert.orMode = conflictResolution(p);
    }
    p.expectWord(u"INTO");
    insert.table = p.name();
    if (p.acceptPunct(u".")) {
        insert.schema = insert.table;
        insert.table = p.name();
    }
    if (p.acceptWord(u"AS"))
        insert.alias = p.name();
    // A parenthesis after the table is read as the column list, so a select used as the source
    // must stand without parentheses around it.
    if (p.peekPunct(u"("))
        insert.columns = nameList(p);
    if (p.acceptWord(u"DEFAULT")) {
        p.expectWord(u"VALUES");
    } else {
        insert.source = p.selectPtr();
    }
    // Upsert clauses may repeat and are kept in source order. They can be reached after a select
    // with joins because joinClause() leaves ON CONFLICT unread.
    while (p.peekWord(u"ON") && p.peekWord(u"CONFLICT", 1)) {
        p.advance();
        p.advance();
        UpsertClause upsert;
        // The conflict target is optional, and a WHERE before DO belongs to it. In "ON CONFLICT
        // (a) WHERE a > 0 DO UPDATE SET b = 1 WHERE b < 5" the first condition goes to targetWhere
        // and the second to where.
        if (p.peekPunct(u"(")) {
            upsert.target = indexedColumns(p);
            if (p.acceptWord(u"WHERE"))
                upsert.targetWhere = p.expression();
        }
        p.expectWord(u"DO");
        if (p.acceptWord(u"NOTHING")) {
            upsert.doNothing = true;
        } else {
            p.expectWord(u"UPDATE");
            p.expectWord(u"SET");
            upsert.set = assignments(p);
            if (p.acceptWord(u"WHERE"))
                upsert.where = p.expression();
        }
        insert.upserts.push_back(std::move(upsert));
    }
    insert.returning = returningClause(p);
    return insert;
}

UpdateStatement updateStatement(ParserCore &p, std::optional<WithClause> with)
{
    UpdateStatement update;
    update.with = std::move(with);
    p.expectWord(u"UPDATE");
    if (p.acceptWord(u"OR"))
        update.orMode = conflictResolution(p);
    // The table must be read by qualifiedTable(), which stops at SET; FROM with its joins is a
    // separate clause that follows the assignments.
    update.table = qualifiedTable(p);
    p.expectWord(u"SET");
    update.set = assignments(p);
    if (p.acceptWord(u"FROM"))
        update.from = joinClause(p);
    if (p.acceptWord(u"WHERE"))
        update.where = p.expression();
    update.returning = returningClause(p);
    return update;
}

DeleteStatement deleteStatement(ParserCore &p, std::optional<WithClause> with)
{
    DeleteStatement del;
    del.with = std::move(with);
    p.expectWord(u"DELETE");
    p.expectWord(u"FROM");
    del.table = qualifiedTable(p);
    if (p.acceptWord(u"WHERE"))
        del.where = p.expression();
    del.returning = returningClause(p);
    return del;
}

// Stores the table and columns as data but the actions as upper-case text in source order, so "on
// delete set null" becomes "ON DELETE SET NULL". The clauses may come in any order, and a repeated
// one is kept twice.
ForeignKeyClause foreignKeyClause(ParserCore &p)
{
    ForeignKeyClause clause;
    p.expectWord(u"REFERENCES");
    clause.table = p.name();
    if (p.peekPunct(u"("))
        clause.columns = nameList(p);
    while (true) {
        if (p.peekWord(u"ON") && (p.peekWord(u"DELETE", 1) || p.peekWord(u"UPDATE", 1))) {
            p.advance();
            QString action = u"ON "_s + p.advance().text.toUpper() + u' ';
            if (p.acceptWord(u"SET")) {
                if (p.acceptWord(u"NULL"))
                    action += u"SET NULL"_s;
                else {
                    p.expectWord(u"DEFAULT");
                    action += u"SET DEFAULT"_s;
                }
            } else if (p.acceptWord(u"CASCADE")) {
                action += u"CASCADE"_s;
            } else if (p.acceptWord(u"RESTRICT")) {
                action += u"RESTRICT"_s;
            } else {
                p.expectWord(u"NO");
                p.expectWord(u"ACTION");
                action += u"NO ACTION"_s;
            }
            clause.actions.append(action);
        } else if (p.acceptWord(u"MATCH")) {
            clause.actions.append(u"MATCH "_s + p.name());
        } else if (p.peekWord(u"DEFERRABLE") || (p.peekWord(u"NOT") && p.peekWord(u"DEFERRABLE", 1))) {
            // NOT was accepted for this branch only with DEFERRABLE behind it, because in
            // "REFERENCES p NOT NULL" the NOT starts the next column constraint. One expectWord()
            // then serves both forms.
            QString action = p.acceptWord(u"NOT") ? u"NOT DEFERRABLE"_s : u"DEFERRABLE"_s;
            p.expectWord(u"DEFERRABLE");
            if (p.acceptWord(u"INITIALLY")) {
                if (p.acceptWord(u"DEFERRED"))
                    action += u" INITIALLY DEFERRED"_s;
                else {
                    p.expectWord(u"IMMEDIATE");
                    action += u" INITIALLY IMMEDIATE"_s;
                }
            }
            clause.actions.append(action);
        } else {
            // Anything unknown ends the clause without an error and is left for the caller.
            return clause;
        }
    }
}

ExpressionPtr defaultValue(ParserCore &p)
{
    if (p.acceptPunct(u"(")) {
        auto value = p.expression();
        p.expectPunct(u")");
        return value;
    }
    // A signed default is built by hand: "-5" becomes Negate around the number literal 5, and "+5"
    // keeps its Plus. Only a number may follow the sign; a wider expression needs parentheses.
    if (p.peekPunct(u"-") || p.peekPunct(u"+")) {
        const bool negate = p.advance().text == u"-";
        if (p.peek().type != TokenType::Number)
            p.fail(u"Expected a number"_s);
        auto number = Expression::make(Literal{Literal::Kind::Number, p.advance().text});
        return Expression::make(UnaryExpression{negate ? UnaryOp::Negate : UnaryOp::Plus, std::move(number)});
    }
    const Token &token = p.peek();
    // The six words named here keep their special meaning and go on to primary(). Another word,
    // such as active in "DEFAULT active", becomes the string literal active, unless it is
    // reserved.
    if (token.type == TokenType::Word && !token.isWord(u"NULL") && !token.isWord(u"TRUE")
        && !token.isWord(u"FALSE") && !token.isWord(u"CURRENT_TIME") && !token.isWord(u"CURRENT_DATE")
        && !token.isWord(u"CURRENT_TIMESTAMP")) {
        // SQLite reads a bare word after DEFAULT as text.
        if (!p.isName())
            p.fail(u"Expected a default value"_s);
        return Expression::make(Literal{Literal::Kind::String, p.advance().text});
    }
    // A Word token that gets this far is one of those six, since the branch above has returned or
    // thrown for the others.
    if (token.type != TokenType::Number && token.type != TokenType::String && token.type != TokenType::Blob
        && token.type != TokenType::Word)
        p.fail(u"Expected a default value"_s);
    return p.primary();
}

// Reads one constraint, or returns nothing when none follows, which ends the loop over a column's
// constraints. Branches that test with peekWord() leave the word for the function or check that
// consumes it.
std::optional<ColumnConstraint> columnConstraint(ParserCore &p)
{
    ColumnConstraint constraint;
    if (p.acceptWord(u"CONSTRAINT"))
        constraint.name = p.name();
    using Kind = ColumnConstraint::Kind;
    if (p.acceptWord(u"PRIMARY")) {
        p.expectWord(u"KEY");
        constraint.kind = Kind::PrimaryKey;
        if (p.acceptWord(u"ASC"))
            constraint.order = SortOrder::Asc;
        else if (p.acceptWord(u"DESC"))
            constraint.order = SortOrder::Desc;
        // The order is fixed: ASC or DESC, then ON CONFLICT, then AUTOINCREMENT.
        constraint.onConflict = constraintConflict(p);
        constraint.autoincrement = p.acceptWord(u"AUTOINCREMENT");
    } else if (p.peekWord(u"NOT") && p.peekWord(u"NULL", 1)) {
        p.advance();
        p.advance();
        constraint.kind = Kind::NotNull;
        constraint.onConflict = constraintConflict(p);
    } else if (p.acceptWord(u"NULL")) {
        constraint.kind = Kind::Null;
        constraint.onConflict = constraintConflict(p);
    } else if (p.acceptWord(u"UNIQUE")) {
        constraint.kind = Kind::Unique;
        constraint.onConflict = constraintConflict(p);
    } else if (p.acceptWord(u"CHECK")) {
        constraint.kind = Kind::Check;
        p.expectPunct(u"(");
        constraint.expression = p.expression();
        p.expectPunct(u")");
    } else if (p.acceptWord(u"DEFAULT")) {
        constraint.kind = Kind::Default;
        constraint.expression = defaultValue(p);
    } else if (p.acceptWord(u"COLLATE")) {
        constraint.kind = Kind::Collate;
        constraint.collation = p.name();
    } else if (p.peekWord(u"REFERENCES")) {
        constraint.kind = Kind::References;
        constraint.foreignKey = foreignKeyClause(p);
    } else if (p.peekWord(u"GENERATED") || p.peekWord(u"AS")) {
        constraint.kind = Kind::Generated;
        // GENERATED ALWAYS may be left out, so "AS (a + b)" alone is enough; generatedAlways
        // records which form was written. Without STORED or VIRTUAL the storage text is not set.
        if (p.acceptWord(u"GENERATED")) {
            p.expectWord(u"ALWAYS");
            constraint.generatedAlways = true;
        }
        p.expectWord(u"AS");
        p.expectPunct(u"(");
        constraint.expression = p.expression();
        p.expectPunct(u")");
        if (p.peekWord(u"STORED") || p.peekWord(u"VIRTUAL"))
            constraint.generatedStorage = p.advance().text.toUpper();
    } else {
        // CONSTRAINT and its name are consumed by now, so a name with nothing behind it is an
        // error and not the end of the list.
        if (!constraint.name.isEmpty())
            p.fail(u"Expected a constraint"_s);
        return std::nullopt;
    }
    return constraint;
}

// These words end the column definitions. They are tested before a column name is read, so none of
// them can be an unquoted column name.
bool atTableConstraint(ParserCore &p)
{
    return p.peekWord(u"CONSTRAINT") || p.peekWord(u"PRIMARY") || p.peekWord(u"UNIQUE")
        || p.peekWord(u"CHECK") || p.peekWord(u"FOREIGN");
}

TableConstraint tableConstraint(ParserCore &p)
{
    TableConstraint constraint;
    if (p.acceptWord(u"CONSTRAINT"))
        constraint.name = p.name();
    using Kind = TableConstraint::Kind;
    if (p.acceptWord(u"PRIMARY")) {
        p.expectWord(u"KEY");
        constraint.kind = Kind::PrimaryKey;
        constraint.columns = indexedColumns(p);
        constraint.onConflict = constraintConflict(p);
    } else if (p.acceptWord(u"UNIQUE")) {
        constraint.kind = Kind::Unique;
        constraint.columns = indexedColumns(p);
        constraint.onConflict = constraintConflict(p);
    } else if (p.acceptWord(u"CHECK")) {
        constraint.kind = Kind::Check;
        p.expectPunct(u"(");
        constraint.check = p.expression();
        p.expectPunct(u")");
    } else {
        // The last choice expects its words, so an unknown word after "CONSTRAINT x" fails here
        // instead of being passed back.
        p.expectWord(u"FOREIGN");
        p.expectWord(u"KEY");
        constraint.kind = Kind::ForeignKey;
        constraint.foreignKeyColumns = nameList(p);
        constraint.foreignKey = foreignKeyClause(p);
    }
    return constraint;
}

CreateTableStatement createTableStatement(ParserCore &p)
{
    CreateTableStatement create;
    p.expectWord(u"CREATE");
    // The second test runs only if the first fails, so at most one of the two words is consumed.
    create.temporary = p.acceptWord(u"TEMP") || p.acceptWord(u"TEMPORARY");
    p.expectWord(u"TABLE");
    if (p.peekWord(u"IF")) {
        p.advance();
        p.expectWord(u"NOT");
        p.expectWord(u"EXISTS");
        create.ifNotExists = true;
    }
    create.name = p.name();
    if (p.acceptPunct(u".")) {
        create.schema = create.name;
        create.name = p.name();
    }
    p.expectPunct(u"(");
    // Columns come first and table constraints last. For "(a INTEGER, b, PRIMARY KEY (a))" two
    // rounds read columns, and the third sees PRIMARY and breaks, leaving it to the loop below. A
    // column after a table constraint fails at the closing parenthesis.
    do {
        if (atTableConstraint(p))
            break;
        ColumnDefinition column;
        column.name = p.name();
        // The type is optional; GENERATED is a plain name to SQLite but starts a constraint here.
        if (p.isName(0, true) && !p.peekWord(u"GENERATED"))
            column.typeName = p.typeName(true);
        // Runs until columnConstraint() returns nothing, typically at a comma or the closing
        // parenthesis.
        while (auto constraint = columnConstraint(p))
            column.constraints.push_back(std::move(*constraint));
        create.columns.push_back(std::move(column));
    } while (p.acceptPunct(u","));
    // Table constraints; SQLite lets the commas between them be left out.
    while (atTableConstraint(p)) {
        create.constraints.push_back(tableConstraint(p));
        p.acceptPunct(u",");
    }
    p.expectPunct(u")");
    // Without this check a plain "CREATE TABLE t (a)" would fail for want of an option. Whatever
    // else follows the parenthesis must be STRICT or WITHOUT ROWID, separated by commas.
    if (!p.peekPunct(u";") && p.peek().type != TokenType::End) {
        do {
            if (p.acceptWord(u"STRICT")) {
                create.strict = true;
            } else {
                p.expectWord(u"WITHOUT");
                if (!p.peek().isWord(u"ROWID"))
                    p.fail(u"Expected ROWID"_s);
                p.advance();
                create.withoutRowid = true;
            }
        } while (p.acceptPunct(u","));
    }
    return create;
}

BeginStatement beginStatement(ParserCore &p)
{
    BeginStatement begin;
    p.expectWord(u"BEGIN");
    if (p.acceptWord(u"DEFERRED"))
        begin.mode = BeginStatement::Mode::Deferred;
    else if (p.acceptWord(u"IMMEDIATE"))
        begin.mode = BeginStatement::Mode::Immediate;
    else if (p.acceptWord(u"EXCLUSIVE"))
        begin.mode = BeginStatement::Mode::Exclusive;
    if (p.acceptWord(u"TRANSACTION")) {
        begin.transactionWord = true;
        // A transaction name is accepted after the word TRANSACTION but not stored, so it is lost
        // when the statement is written back.
        if (p.isName())
            p.advance();
    }
    return begin;
}

CommitStatement commitStatement(ParserCore &p)
{
    CommitStatement commit;
    commit.endWord = p.peekWord(u"END");
    // Steps over COMMIT or END without a check; statement() must have seen one of them before
    // calling this.
    p.advance();
    if (p.acceptWord(u"TRANSACTION")) {
        commit.transactionWord = true;
        if (p.isName())
            p.advance();
    }
    return commit;
}

} // namespace

bool ParserCore::atSelectStart(qsizetype ahead) const
{
    return peekWord(u"SELECT", ahead) || peekWord(u"VALUES", ahead) || peekWord(u"WITH", ahead);
}

SelectStatement ParserCore::select(std::optional<WithClause> with)
{
    SelectStatement select;
    // A WITH at the current position wins over the argument. The argument matters when statement()
    // has already consumed the clause and the position is on SELECT or VALUES.
    select.with = peekWord(u"WITH") ? std::optional<WithClause>(withClause(*this)) : std::move(with);
    select.core = selectCore(*this);
    // Compounds form a flat list after the first core: "a UNION b EXCEPT c" gives core a, then
    // Union b, then Except c. selectCore() does not read ORDER BY or LIMIT, so these apply to the
    // whole chain and must follow its last part.
    while (true) {
        CompoundOp op;
        if (acceptWord(u"UNION"))
            op = acceptWord(u"ALL") ? CompoundOp::UnionAll : CompoundOp::Union;
        else if (acceptWord(u"INTERSECT"))
            op = CompoundOp::Intersect;
        else if (acceptWord(u"EXCEPT"))
            op = CompoundOp::Except;
        else
            break;
        select.compounds.push_back(CompoundPart{op, selectCore(*this)});
    }
    if (acceptWord(u"ORDER")) {
        expectWord(u"BY");
        select.orderBy = orderingTerms();
    }
    if (acceptWord(u"LIMIT")) {
        select.limit = expression();
        if (acceptWord(u"OFFSET")) {
            select.offset = expression();
        } else if (acceptPunct(u",")) {
            // In the comma form the offset comes first: "LIMIT 10, 5" puts 10 in limit, moves it
            // to offset and then reads 5 as the limit. The flag keeps this apart from "LIMIT 5
            // OFFSET 10".
            select.offset = std::move(select.limit);
            select.limit = expression();
            select.offsetBeforeLimit = true;
        }
    }
    return select;
}

SelectPtr ParserCore::selectPtr()
{
    return std::make_unique<SelectStatement>(select());
}

Statement ParserCore::statement()
{
    std::optional<WithClause> with;
    if (peekWord(u"WITH"))
        with = withClause(*this);

    // Taken after the WITH clause, so this is the verb. It is only looked at here; the chosen
    // function consumes it again through its own checks.
    const Token &token = peek();
    if (token.isWord(u"SELECT") || token.isWord(u"VALUES"))
        return Statement{select(std::move(with))};
    if (token.isWord(u"INSERT") || token.isWord(u"REPLACE"))
        return Statement{insertStatement(*this, std::move(with))};
    if (token.isWord(u"UPDATE"))
        return Statement{updateStatement(*this, std::move(with))};
    if (token.isWord(u"DELETE"))
        return Statement{deleteStatement(*this, std::move(with))};
    // Only the four kinds above can carry a WITH clause, so it must not be dropped silently for
    // the rest.
    if (with)
        fail(u"Expected SELECT, INSERT, UPDATE or DELETE"_s);
    // Looks past TEMP or TEMPORARY for TABLE, so that other CREATE statements end in the
    // "Unsupported statement" error below.
    if (token.isWord(u"CREATE")
        && (peekWord(u"TABLE", 1) || ((peekWord(u"TEMP", 1) || peekWord(u"TEMPORARY", 1)) && peekWord(u"TABLE", 2))))
        return Statement{createTableStatement(*this)};
    if (token.isWord(u"BEGIN"))
        return Statement{beginStatement(*this)};
    if (token.isWord(u"COMMIT") || token.isWord(u"END"))
        return Statement{commitStatement(*this)};
    fail(u"Unsupported statement"_s);
}

// ---------------------------------------------------------------------------------------------
// SqlParser

SqlParser::SqlParser(const QString &sql)
    : m_tokens(tokenizeSql(sql))
{
}

// Skips empty statements, reads one and consumes the semicolon behind it if there is one. Nothing
// here copies the position back, so the core has to advance m_pos itself.
Statement SqlParser::next()
{
    ParserCore core(m_tokens, m_pos);
    while (core.acceptPunct(u";")) {
    }
    if (core.peek().type == TokenType::End)
        core.fail(u"Expected a statement"_s);
    Statement statement = core.statement();
    // A statement must end at a semicolon or at the end of the text, so "SELECT 1 SELECT 2" fails
    // at the second SELECT.
    if (!core.acceptPunct(u";") && core.peek().type != TokenType::End)
        core.fail(u"Expected the end of the statement"_s);
    return statement;
}

// Leftover semicolons count as the end. For "SELECT 1; ;" this holds after the first statement,
// which spares callers a next() that would fail with "Expected a statement".
bool SqlParser::atEnd() const
{
    for (qsizetype i = m_pos; i < m_tokens.size(); ++i) {
        if (m_tokens.at(i).type != TokenType::End && !m_tokens.at(i).is(u";"))
            return false;
    }
    return true;
}

ExpressionPtr SqlParser::expression()
{
    ParserCore core(m_tokens, m_pos);
    auto expression = core.expression();
    // The expression must use up all remaining tokens; even a trailing semicolon is an error.
    if (core.peek().type != TokenType::End)
        core.fail(u"Expected the end of the expression"_s);
    return expression;
}

Statement parseStatement(const QString &sql)
{
    // Exactly one statement is required: empty text fails in next(), while extra semicolons pass.
    SqlParser parser(sql);
    Statement statement = parser.next();
    if (!parser.atEnd())
        throw SqlSyntaxException(u"More than one statement"_s, 0);
    return statement;
}

// Text holding nothing but semicolons, spaces or comments gives an empty list. An error in a later
// statement throws, and the ones already read are discarded with it.
std::vector<Statement> parseStatements(const QString &sql)
{
    SqlParser parser(sql);
    std::vector<Statement> statements;
    while (!parser.atEnd())
        statements.push_back(parser.next());
    return statements;
}

ExpressionPtr parseExpression(const QString &sql)
{
    return SqlParser(sql).expression();
}

} // namespace orvane::sql
