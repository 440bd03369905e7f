/*
 * Turns a syntax tree back into SQLite text on a single line, with keywords in upper case and no
 * closing semicolon. Each writeSql overload fills the text of a fresh Writer, whose methods call
 * each other down the tree and only ever append, so the order of the calls is the order of the
 * output. Parentheses around operands are worked out from precedence levels: a parent passes the
 * lowest level it accepts, and a child below that level is wrapped. Names and strings go through
 * the quoting helpers, while type names, numbers, parameters and foreign key actions are copied as
 * they are stored.
 */
#include "platform/sql/sql_writer.h"

#include "platform/sql/sql_keywords.h"
#include "platform/sql/sql_precedence.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane::sql {

namespace {

// Joins several lambdas into one callable for std::visit. An exact parameter type wins over a
// generic "const auto &", which lets precedenceOf end with a catch-all.
template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// True for a name made of ASCII letters, digits and underscores that does not start with a digit:
// "a1" passes, "1a" and the empty name do not. Keywords pass too, so callers have to check for
// those separately.
bool isPlainWord(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Compares with ASCII ranges instead of asking Qt for letters, so a name with an accented
        // letter counts as not plain and ends up quoted.
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

// A name in double quotes, its own double quotes doubled.
QString doubleQuoted(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

// Gives the bare keyword without spaces. Unspecified gives an empty string, so callers test for it
// before they write "OR" or "ON CONFLICT" in front.
QString conflictText(ConflictResolution mode)
{
    switch (mode) {
    case ConflictResolution::Rollback:
        return u"ROLLBACK"_s;
    case ConflictResolution::Abort:
        return u"ABORT"_s;
    case ConflictResolution::Replace:
        return u"REPLACE"_s;
    case ConflictResolution::Fail:
        return u"FAIL"_s;
    case ConflictResolution::Ignore:
        return u"IGNORE"_s;
    case ConflictResolution::Unspecified:
        break;
    }
    return {};
}

// The text of an operator with its binding strength, where a higher level binds tighter. The
// symbol is a view of a string literal, so it stays valid without being owned.
struct BinaryInfo {
    QStringView symbol;
    int level;
};

// The single table for both the spelling and the level of binary operators. precedenceOf and the
// writing of BinaryExpression both read it, so the two cannot disagree about where parentheses go.
BinaryInfo binaryInfo(BinaryOp op)
{
    switch (op) {
    case BinaryOp::Concat:
        return {u"||", Precedence::Concat};
    case BinaryOp::Extract:
        return {u"->", Precedence::Concat};
    case BinaryOp::ExtractText:
        return {u"->>", Precedence::Concat};
    case BinaryOp::Multiply:
        return {u"*", Precedence::Multiplicative};
    case BinaryOp::Divide:
        return {u"/", Precedence::Multiplicative};
    case BinaryOp::Modulo:
        return {u"%", Precedence::Multiplicative};
    case BinaryOp::Add:
        return {u"+", Precedence::Additive};
    case BinaryOp::Subtract:
        return {u"-", Precedence::Additive};
    case BinaryOp::BitAnd:
        return {u"&", Precedence::Bitwise};
    case BinaryOp::BitOr:
        return {u"|", Precedence::Bitwise};
    case BinaryOp::ShiftLeft:
        return {u"<<", Precedence::Bitwise};
    case BinaryOp::ShiftRight:
        return {u">>", Precedence::Bitwise};
    case BinaryOp::Less:
        return {u"<", Precedence::Comparison};
    case BinaryOp::LessEqual:
        return {u"<=", Precedence::Comparison};
    case BinaryOp::Greater:
        return {u">", Precedence::Comparison};
    case BinaryOp::GreaterEqual:
        return {u">=", Precedence::Comparison};
    case BinaryOp::Equal:
        return {u"=", Precedence::Equality};
    case BinaryOp::NotEqual:
        return {u"!=", Precedence::Equality};
    case BinaryOp::Is:
        return {u"IS", Precedence::Equality};
    case BinaryOp::IsNot:
        return {u"IS NOT", Precedence::Equality};
    case BinaryOp::IsDistinctFrom:
        return {u"IS DISTINCT FROM", Precedence::Equality};
    case BinaryOp::IsNotDistinctFrom:
        return {u"IS NOT DISTINCT FROM", Precedence::Equality};
    case BinaryOp::And:
        return {u"AND", Precedence::And};
    case BinaryOp::Or:
        return {u"OR", Precedence::Or};
    }
    return {u"?", Precedence::Primary};
}

// The level at which an expression would bind if written without parentheses. NOT is told apart
// from the signs and "~" because it binds far looser. LIKE, BETWEEN, IN and the null tests rank
// with "=". What falls to the last lambda, such as names, calls, CASE and subqueries, is a closed
// unit that needs no wrapping.
int precedenceOf(const Expression &expression)
{
    return std::visit(Overloaded{
                          [](const UnaryExpression &e) { return e.op == UnaryOp::Not ? Precedence::Not : Precedence::Unary; },
                          [](const BinaryExpression &e) { return binaryInfo(e.op).level; },
                          [](const PatternExpression &) { return Precedence::Equality; },
                          [](const BetweenExpression &) { return Precedence::Equality; },
                          [](const InExpression &) { return Precedence::Equality; },
                          [](const NullTest &) { return Precedence::Equality; },
                          [](const CollateExpression &) { return Precedence::Collate; },
                          [](const auto &) { return Precedence::Primary; },
                      },
                      expression.node);
}

// Collects the output of one tree. Statements and expression nodes are dispatched to the write
// overload for their type. Methods that write an optional clause bring their own leading space, so
// an absent clause leaves no gap.
class Writer
{
public:
    QString text;

    void name(const QString &value) { text += quoteIdentifier(value); }

    // An empty schema means none was given, and then no dot is written either.
    void qualifiedName(const QString &schema, const QString &value)
    {
        if (!schema.isEmpty()) {
            name(schema);
            text += u'.';
        }
        name(value);
    }

    // Writes the parentheses even for an empty list, giving "()". Callers whose column list is
    // optional therefore test it first.
    void names(const QStringList &values)
    {
        text += u'(';
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                text += u", "_s;
            name(values.at(i));
        }
        text += u')';
    }

    // Writes AS each time, so an alias given without the word comes out with it.
    void alias(const QString &value)
    {
        if (value.isEmpty())
            return;
        text += u" AS "_s;
        name(value);
    }

    // Adds no parentheses of its own, because callers need different text around it. Unlike in the
    // walker, null items are not skipped: each one must be set.
    void list(const ExpressionList &items)
    {
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                text += u", "_s;
            expression(*items[i]);
        }
    }

    // Wraps the expression when it binds looser than minLevel. For (a + b) * c the product asks
    // for the multiplicative level, the sum has the lower additive one, and parentheses appear; in
    // a + b * c the product is above what the sum asks for and stays bare. The default 0 suits
    // places that are already delimited, such as function arguments or a WHERE clause.
    void expression(const Expression &e, int minLevel = 0)
    {
        const bool parenthesise = precedenceOf(e) < minLevel;
        if (parenthesise)
            text += u'(';
        std::visit([this](const auto &node) { write(node); }, e.node);
        if (parenthesise)
            text += u')';
    }

    // Numbers keep the spelling they were stored with, so 1e3 is not turned into 1000. Strings are
    // held without their quotes, which are added here along with the doubling of inner quotes.
    void write(const Literal &e)
    {
        switch (e.kind) {
        case Literal::Kind::Number:
            text += e.text;
            break;
        case Literal::Kind::String:
            text += quoteString(e.text);
            break;
        case Literal::Kind::Blob:
            // The stored text is what stands between the quotes of X'…', without the prefix.
            text += u"X'"_s + e.text + u'\'';
            break;
        case Literal::Kind::Null:
            text += u"NULL"_s;
            break;
        case Literal::Kind::True:
            text += u"TRUE"_s;
            break;
        case Literal::Kind::False:
            text += u"FALSE"_s;
            break;
        case Literal::Kind::CurrentTime:
            text += u"CURRENT_TIME"_s;
            break;
        case Literal::Kind::CurrentDate:
            text += u"CURRENT_DATE"_s;
            break;
        case Literal::Kind::CurrentTimestamp:
            text += u"CURRENT_TIMESTAMP"_s;
            break;
        }
    }

    void write(const BindParameter &e) { text += e.text; }

    // A name that was quoted is written quoted again, whether or not it needs it.
    void name(const QString &value, bool quoted) { text += quoted ? doubleQuoted(value) : quoteIdentifier(value); }

    // The schema is written only when there is a table as well, as SQLite has no schema.column
    // form. The quoted flags matter because SQLite may read a double-quoted word that matches no
    // column as a string, while the same word without quotes would be an error.
    void write(const ColumnRef &e)
    {
        if (!e.table.isEmpty()) {
            if (!e.schema.isEmpty()) {
                name(e.schema, e.schemaQuoted);
                text += u'.';
            }
            name(e.table, e.tableQuoted);
            text += u'.';
        }
        name(e.column, e.columnQuoted);
    }

    void write(const UnaryExpression &e)
    {
        switch (e.op) {
        case UnaryOp::Not:
            text += u"NOT "_s;
            // NOT accepts operands down to its own level, so NOT a = b and NOT NOT a stay bare,
            // while NOT (a AND b) keeps its parentheses. It returns early because the signs below
            // use a tighter level.
            expression(*e.operand, Precedence::Not);
            return;
        case UnaryOp::Negate:
            text += u'-';
            break;
        case UnaryOp::Plus:
            text += u'+';
            break;
        case UnaryOp::BitNot:
            text += u'~';
            break;
        }
        // "- -x" must not become "--x", which starts a comment.
        if (std::holds_alternative<UnaryExpression>(e.operand->node))
            text += u' ';
        // -(a + b) keeps its parentheses, since a sum is below the unary level. Without them the
        // sign would apply to a alone.
        expression(*e.operand, Precedence::Unary);
    }

    // The right side must bind one level tighter than the operator, because operators of equal
    // level group from the left. (a - b) - c is written a - b - c, but a - (b - c) keeps its
    // parentheses, since the inner minus is one short of the level asked for. Without the + 1 the
    // second would turn into the first.
    void write(const BinaryExpression &e)
    {
        const auto info = binaryInfo(e.op);
        expression(*e.left, info.level);
        text += u' ' + info.symbol.toString() + u' ';
        expression(*e.right, info.level + 1);
    }

    void write(const PatternExpression &e)
    {
        // Indexed by the numeric value of the operator, so the order of the words must match the
        // order of the enumerators, and a new operator needs an entry here.
        static const QStringView words[] = {u"LIKE", u"GLOB", u"REGEXP", u"MATCH"};
        expression(*e.left, Precedence::Equality);
        text += e.negated ? u" NOT "_s : u" "_s;
        text += words[int(e.op)].toString() + u' ';
        expression(*e.right, Precedence::Equality + 1);
        if (e.escape) {
            text += u" ESCAPE "_s;
            // ESCAPE binds tighter than the comparisons but looser than the bitwise operators, so
            // a comparison used as the escape is wrapped and a concatenation is not.
            expression(*e.escape, Precedence::Bitwise);
        }
    }

    void write(const BetweenExpression &e)
    {
        expression(*e.operand, Precedence::Equality);
        text += e.negated ? u" NOT BETWEEN "_s : u" BETWEEN "_s;
        // Both bounds must bind tighter than equality. A bound that contains AND is thereby
        // wrapped, which keeps its AND from being taken for the one between the bounds.
        expression(*e.low, Precedence::Equality + 1);
        text += u" AND "_s;
        expression(*e.high, Precedence::Equality + 1);
    }

    // Writes one of three forms, tested in this order: a table name without parentheses, a
    // subquery, or a list of values. An empty list gives "IN ()", which SQLite accepts.
    void write(const InExpression &e)
    {
        expression(*e.operand, Precedence::Equality);
        text += e.negated ? u" NOT IN "_s : u" IN "_s;
        if (!e.table.isEmpty()) {
            qualifiedName(e.schema, e.table);
            return;
        }
        text += u'(';
        if (e.select)
            select(*e.select);
        else
            list(e.values);
        text += u')';
    }

    // Uses the one-word postfix forms. The operand may sit at the same level because postfix tests
    // also group from the left: (a = b) ISNULL can be written a = b ISNULL.
    void write(const NullTest &e)
    {
        expression(*e.operand, Precedence::Equality);
        text += e.notNull ? u" NOTNULL"_s : u" ISNULL"_s;
    }

    // COLLATE binds tighter than "||", so (a || b) COLLATE x keeps its parentheses; without them
    // the collation would belong to b alone.
    void write(const CollateExpression &e)
    {
        expression(*e.operand, Precedence::Collate);
        text += u" COLLATE "_s;
        name(e.collation);
    }

    // The operand needs no minimum level, as "CAST(" and "AS" enclose it. The type name is copied
    // without quoting, because it may consist of several words or carry a size, as in VARCHAR(20).
    void write(const CastExpression &e)
    {
        text += u"CAST("_s;
        expression(*e.operand);
        text += u" AS "_s + e.typeName + u')';
    }

    void write(const FunctionCall &e)
    {
        // Function names stay bare where SQLite takes them so (replace, like, glob…).
        text += isPlainWord(e.name) && (!isSqlKeyword(e.name) || isNonReservedKeyword(e.name))
            ? e.name
            : quoteIdentifier(e.name);
        text += u'(';
        // The star stands in place of the whole argument part, so DISTINCT, arguments and ordering
        // are not looked at when it is set.
        if (e.star) {
            text += u'*';
        } else {
            if (e.distinct)
                text += u"DISTINCT "_s;
            list(e.arguments);
            if (!e.orderBy.empty()) {
                text += u" ORDER BY "_s;
                orderingTerms(e.orderBy);
            }
        }
        text += u')';
        if (e.filter) {
            text += u" FILTER (WHERE "_s;
            expression(*e.filter);
            text += u')';
        }
        // An inline definition takes priority over a window name. A bare name is written OVER w,
        // not OVER (w), since in parentheses it would be the base of a new definition. With
        // neither set, the call is not a window call.
        if (e.over) {
            text += u" OVER ("_s;
            windowDefinition(*e.over);
            text += u')';
        } else if (!e.overName.isEmpty()) {
            text += u" OVER "_s;
            name(e.overName);
        }
    }

    // The parentheses belong to the syntax of a row value and are written whatever the surrounding
    // level.
    void write(const RowValue &e)
    {
        text += u'(';
        list(e.items);
        text += u')';
    }

    void write(const SubqueryExpression &e)
    {
        text += u'(';
        select(*e.select);
        text += u')';
    }

    void write(const ExistsExpression &e)
    {
        text += u"EXISTS ("_s;
        select(*e.select);
        text += u')';
    }

    // The keywords from CASE to END enclose the parts, so none of them asks for a minimum level.
    // Without an operand the conditions follow CASE directly, as in CASE WHEN a THEN b END.
    void write(const CaseExpression &e)
    {
        text += u"CASE"_s;
        if (e.operand) {
            text += u' ';
            expression(*e.operand);
        }
        for (const auto &when : e.whens) {
            text += u" WHEN "_s;
            expression(*when.condition);
            text += u" THEN "_s;
            expression(*when.result);
        }
        if (e.elseResult) {
            text += u" ELSE "_s;
            expression(*e.elseResult);
        }
        text += u" END"_s;
    }

    // Direction and placement of nulls are written only when they were given, so "a" stays "a" and
    // does not become "a ASC". Both can appear together, as in "a DESC NULLS LAST".
    void orderingTerms(const std::vector<OrderingTerm> &terms)
    {
        for (size_t i = 0; i < terms.size(); ++i) {
            if (i > 0)
                text += u", "_s;
            expression(*terms[i].expression);
            if (terms[i].order == SortOrder::Asc)
                text += u" ASC"_s;
            else if (terms[i].order == SortOrder::Desc)
                text += u" DESC"_s;
            if (terms[i].nulls == NullsOrder::First)
                text += u" NULLS FIRST"_s;
            else if (terms[i].nulls == NullsOrder::Last)
                text += u" NULLS LAST"_s;
        }
    }

    void frameBound(const FrameBound &bound)
    {
        switch (bound.kind) {
        case FrameBound::Kind::UnboundedPreceding:
            text += u"UNBOUNDED PRECEDING"_s;
            break;
        case FrameBound::Kind::UnboundedFollowing:
            text += u"UNBOUNDED FOLLOWING"_s;
            break;
        case FrameBound::Kind::CurrentRow:
            text += u"CURRENT ROW"_s;
            break;
        case FrameBound::Kind::Preceding:
        case FrameBound::Kind::Following:
            // Asking for the NOT level wraps an offset that contains AND or OR. A bare AND would
            // be confused with the one that separates the two bounds of a BETWEEN frame. These two
            // kinds need an offset; the others do not use it.
            expression(*bound.offset, Precedence::Not);
            text += bound.kind == FrameBound::Kind::Preceding ? u" PRECEDING"_s : u" FOLLOWING"_s;
            break;
        }
    }

    // Writes the inside of a window definition, and the callers add the parentheses. The order is
    // fixed by the grammar: base window, partition, ordering, frame. With all of them absent
    // nothing is written, which gives "OVER ()".
    void windowDefinition(const WindowDefinition &window)
    {
        bool first = true;
        // Puts a space before each part except the first one present, whichever that is, so no
        // part has to know which others were written.
        const auto separate = [&] {
            if (!first)
                text += u' ';
            first = false;
        };
        if (!window.baseName.isEmpty()) {
            separate();
            name(window.baseName);
        }
        if (!window.partitionBy.empty()) {
            separate();
            text += u"PARTITION BY "_s;
            list(window.partitionBy);
        }
        if (!window.orderBy.empty()) {
            separate();
            text += u"ORDER BY "_s;
            orderingTerms(window.orderBy);
        }
        if (!window.frame)
            return;
        separate();
        const FrameSpec &frame = *window.frame;
        text += frame.unit == FrameSpec::Unit::Range ? u"RANGE "_s
            : frame.unit == FrameSpec::Unit::Rows    ? u"ROWS "_s
                                                     : u"GROUPS "_s;
        // A frame with one bound is kept in its short form, such as "ROWS 2 PRECEDING", and is not
        // expanded to BETWEEN.
        if (frame.end) {
            text += u"BETWEEN "_s;
            frameBound(frame.start);
            text += u" AND "_s;
            frameBound(*frame.end);
        } else {
            frameBound(frame.start);
        }
        switch (frame.exclude) {
        case FrameSpec::Exclude::NoOthers:
            text += u" EXCLUDE NO OTHERS"_s;
            break;
        case FrameSpec::Exclude::CurrentRow:
            text += u" EXCLUDE CURRENT ROW"_s;
            break;
        case FrameSpec::Exclude::Group:
            text += u" EXCLUDE GROUP"_s;
            break;
        case FrameSpec::Exclude::Ties:
            text += u" EXCLUDE TIES"_s;
            break;
        case FrameSpec::Exclude::Unspecified:
            break;
        }
    }

    // --- statements ---------------------------------------------------------------------------

    void with(const std::optional<WithClause> &clause)
    {
        // Ends with a space when a clause is written and writes nothing otherwise, so callers can
        // append SELECT, INSERT, UPDATE or DELETE straight after it.
        if (!clause)
            return;
        text += clause->recursive ? u"WITH RECURSIVE "_s : u"WITH "_s;
        for (size_t i = 0; i < clause->tables.size(); ++i) {
            const auto &cte = clause->tables[i];
            if (i > 0)
                text += u", "_s;
            name(cte.name);
            if (!cte.columns.isEmpty())
                names(cte.columns);
            text += u" AS "_s;
            if (cte.materialization == CommonTableExpression::Materialization::Materialized)
                text += u"MATERIALIZED "_s;
            else if (cte.materialization == CommonTableExpression::Materialization::NotMaterialized)
                text += u"NOT MATERIALIZED "_s;
            // The parentheses around each query are added here, because select writes none.
            text += u'(';
            select(*cte.select);
            text += u')';
        }
        text += u' ';
    }

    // Shared by SELECT and RETURNING. Only a column of kind Expression can carry an alias; the
    // star forms ignore it.
    void resultColumns(const std::vector<ResultColumn> &columns)
    {
        for (size_t i = 0; i < columns.size(); ++i) {
            const auto &column = columns[i];
            if (i > 0)
                text += u", "_s;
            switch (column.kind) {
            case ResultColumn::Kind::Star:
                text += u'*';
                break;
            case ResultColumn::Kind::TableStar:
                name(column.table);
                text += u".*"_s;
                break;
            case ResultColumn::Kind::Expression:
                expression(*column.expression);
                alias(column.alias);
                break;
            }
        }
    }

    void returning(const std::vector<ResultColumn> &columns)
    {
        if (columns.empty())
            return;
        text += u" RETURNING "_s;
        resultColumns(columns);
    }

    void indexing(TableSource::Indexing indexing, const QString &indexName)
    {
        if (indexing == TableSource::Indexing::IndexedBy) {
            text += u" INDEXED BY "_s;
            name(indexName);
        } else if (indexing == TableSource::Indexing::NotIndexed) {
            text += u" NOT INDEXED"_s;
        }
    }

    // A table returns early because its alias has to stand before INDEXED BY. The other kinds
    // leave the switch and share the alias at the end, after their closing parenthesis.
    void tableSource(const TableSource &source)
    {
        switch (source.kind) {
        case TableSource::Kind::Table:
            qualifiedName(source.schema, source.name);
            alias(source.alias);
            indexing(source.indexing, source.indexName);
            return;
        case TableSource::Kind::Function:
            qualifiedName(source.schema, source.name);
            text += u'(';
            list(source.arguments);
            text += u')';
            break;
        case TableSource::Kind::Subquery:
            text += u'(';
            select(*source.select);
            text += u')';
            break;
        // Joins in a chain group from the left, so a join nested as a source needs its parentheses
        // to keep its grouping, as in a JOIN (b JOIN c).
        case TableSource::Kind::Join:
            text += u'(';
            joinClause(*source.join);
            text += u')';
            break;
        }
        alias(source.alias);
    }

    // Writes the first source, then each further one with its operator in front and its condition
    // behind. The words come in the order NATURAL, direction, OUTER, JOIN, for example "NATURAL
    // LEFT OUTER JOIN".
    void joinClause(const JoinClause &clause)
    {
        tableSource(clause.first);
        for (const auto &part : clause.joins) {
            if (part.op.kind == JoinOperator::Kind::Comma) {
                text += u", "_s;
            } else {
                text += u' ';
                if (part.op.natural)
                    text += u"NATURAL "_s;
                switch (part.op.kind) {
                case JoinOperator::Kind::Left:
                    text += u"LEFT "_s;
                    break;
                case JoinOperator::Kind::Right:
                    text += u"RIGHT "_s;
                    break;
                case JoinOperator::Kind::Full:
                    text += u"FULL "_s;
                    break;
                case JoinOperator::Kind::Inner:
                    text += u"INNER "_s;
                    break;
                case JoinOperator::Kind::Cross:
                    text += u"CROSS "_s;
                    break;
                case JoinOperator::Kind::Plain:
                case JoinOperator::Kind::Comma:
                    break;
                }
                if (part.op.outer)
                    text += u"OUTER "_s;
                text += u"JOIN "_s;
            }
            tableSource(part.source);
            // A join has either ON or USING; if both were set, only ON would be written. USING
            // takes plain column names, not expressions.
            if (part.on) {
                text += u" ON "_s;
                expression(*part.on);
            } else if (!part.usingColumns.isEmpty()) {
                text += u" USING "_s;
                names(part.usingColumns);
            }
        }
    }

    // Writes one SELECT or VALUES without ordering or limit, which belong to the whole statement
    // and are added by select. For VALUES only the rows are used and the method returns before the
    // other clauses.
    void selectCore(const SelectCore &core)
    {
        if (core.isValues) {
            text += u"VALUES "_s;
            for (size_t i = 0; i < core.rows.size(); ++i) {
                if (i > 0)
                    text += u", "_s;
                text += u'(';
                list(core.rows[i]);
                text += u')';
            }
            return;
        }
        text += u"SELECT "_s;
        // ALL is the default in SQLite but is written if it was spelled out. DISTINCT wins if both
        // flags are set.
        if (core.distinct)
            text += u"DISTINCT "_s;
        else if (core.all)
            text += u"ALL "_s;
        resultColumns(core.columns);
        if (core.from) {
            text += u" FROM "_s;
            joinClause(*core.from);
        }
        if (core.where) {
            text += u" WHERE "_s;
            expression(*core.where);
        }
        if (!core.groupBy.empty()) {
            text += u" GROUP BY "_s;
            list(core.groupBy);
        }
        if (core.having) {
            text += u" HAVING "_s;
            expression(*core.having);
        }
        // One WINDOW keyword introduces all the named windows, so later ones get a comma: "WINDOW
        // w AS (…), v AS (…)".
        for (size_t i = 0; i < core.windows.size(); ++i) {
            text += i == 0 ? u" WINDOW "_s : u", "_s;
            name(core.windows[i].name);
            text += u" AS ("_s;
            windowDefinition(core.windows[i].definition);
            text += u')';
        }
    }

    // Also used for subqueries, common table expressions and INSERT sources, which is why it adds
    // no parentheses. The compound parts are written flat, one after the other, as SQLite groups
    // them from the left. ORDER BY and LIMIT come after the last part because they apply to the
    // combined result.
    void select(const SelectStatement &statement)
    {
        with(statement.with);
        selectCore(statement.core);
        for (const auto &part : statement.compounds) {
            switch (part.op) {
            case CompoundOp::Union:
                text += u" UNION "_s;
                break;
            case CompoundOp::UnionAll:
                text += u" UNION ALL "_s;
                break;
            case CompoundOp::Intersect:
                text += u" INTERSECT "_s;
                break;
            case CompoundOp::Except:
                text += u" EXCEPT "_s;
                break;
            }
            selectCore(part.core);
        }
        if (!statement.orderBy.empty()) {
            text += u" ORDER BY "_s;
            orderingTerms(statement.orderBy);
        }
        // An offset is written only together with a limit, since SQLite has no OFFSET on its own.
        // With limit 10 and offset 5 the result is "LIMIT 5, 10" or "LIMIT 10 OFFSET 5", depending
        // on the form recorded. Keeping the form also keeps the order of unnumbered placeholders,
        // which the walker visits in the same way.
        if (statement.limit) {
            text += u" LIMIT "_s;
            if (statement.offset && statement.offsetBeforeLimit) {
                expression(*statement.offset);
                text += u", "_s;
                expression(*statement.limit);
            } else {
                expression(*statement.limit);
                if (statement.offset) {
                    text += u" OFFSET "_s;
                    expression(*statement.offset);
                }
            }
        }
    }

    void assignments(const std::vector<Assignment> &set)
    {
        for (size_t i = 0; i < set.size(); ++i) {
            if (i > 0)
                text += u", "_s;
            // Several columns need a list, as in (a, b) = (1, 2). A single column gets one only if
            // the flag says it was written so, which keeps (a) = … apart from a = ….
            if (set[i].columnList || set[i].columns.size() != 1)
                names(set[i].columns);
            else
                name(set[i].columns.front());
            text += u" = "_s;
            expression(*set[i].value);
        }
    }

    // Used for upsert targets and for PRIMARY KEY and UNIQUE on tables. Each entry is written as
    // an expression, with its direction added only when given.
    void indexedColumns(const std::vector<IndexedColumn> &columns)
    {
        text += u'(';
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                text += u", "_s;
            expression(*columns[i].expression);
            if (columns[i].order == SortOrder::Asc)
                text += u" ASC"_s;
            else if (columns[i].order == SortOrder::Desc)
                text += u" DESC"_s;
        }
        text += u')';
    }

    // The conflict clause of a constraint in CREATE TABLE. The ON CONFLICT of an upsert has
    // another syntax and is written with the INSERT.
    void onConflict(ConflictResolution mode)
    {
        if (mode != ConflictResolution::Unspecified)
            text += u" ON CONFLICT "_s + conflictText(mode);
    }

    void write(const InsertStatement &s)
    {
        with(s.with);
        // REPLACE INTO is SQLite's short form of INSERT OR REPLACE and has no room for an OR
        // clause, so orMode is ignored for it.
        if (s.replaceVerb) {
            text += u"REPLACE INTO "_s;
        } else {
            text += u"INSERT "_s;
            if (s.orMode != ConflictResolution::Unspecified)
                text += u"OR "_s + conflictText(s.orMode) + u' ';
            text += u"INTO "_s;
        }
        qualifiedName(s.schema, s.table);
        alias(s.alias);
        if (!s.columns.isEmpty()) {
            text += u' ';
            names(s.columns);
        }
        // A missing source stands for DEFAULT VALUES. VALUES rows arrive here as a SELECT whose
        // core is marked isValues.
        if (s.source) {
            text += u' ';
            select(*s.source);
        } else {
            text += u" DEFAULT VALUES"_s;
        }
        // Upserts keep their stored order, which matters because SQLite tries them from first to
        // last. The WHERE after the target picks a partial index, so it is written only with a
        // target; the one after SET decides whether the row is updated.
        for (const auto &upsert : s.upserts) {
            text += u" ON CONFLICT"_s;
            if (!upsert.target.empty()) {
                text += u' ';
                indexedColumns(upsert.target);
                if (upsert.targetWhere) {
                    text += u" WHERE "_s;
                    expression(*upsert.targetWhere);
                }
            }
            if (upsert.doNothing) {
                text += u" DO NOTHING"_s;
                continue;
            }
            text += u" DO UPDATE SET "_s;
            assignments(upsert.set);
            if (upsert.where) {
                text += u" WHERE "_s;
                expression(*upsert.where);
            }
        }
        returning(s.returning);
    }

    // The target of UPDATE and DELETE, with the alias before the index hint as in tableSource.
    void qualifiedTable(const QualifiedTable &table)
    {
        qualifiedName(table.schema, table.name);
        alias(table.alias);
        indexing(table.indexing, table.indexName);
    }

    // Clause order is fixed by the grammar: SET before FROM, then WHERE, then RETURNING. The OR
    // clause stands between UPDATE and the table.
    void write(const UpdateStatement &s)
    {
        with(s.with);
        text += u"UPDATE "_s;
        if (s.orMode != ConflictResolution::Unspecified)
            text += u"OR "_s + conflictText(s.orMode) + u' ';
        qualifiedTable(s.table);
        text += u" SET "_s;
        assignments(s.set);
        if (s.from) {
            text += u" FROM "_s;
            joinClause(*s.from);
        }
        if (s.where) {
            text += u" WHERE "_s;
            expression(*s.where);
        }
        returning(s.returning);
    }

    void write(const DeleteStatement &s)
    {
        with(s.with);
        text += u"DELETE FROM "_s;
        qualifiedTable(s.table);
        if (s.where) {
            text += u" WHERE "_s;
            expression(*s.where);
        }
        returning(s.returning);
    }

    // The column list may be absent, in which case SQLite refers to the primary key of the parent
    // table. Actions are stored as ready keyword text and copied in order.
    void foreignKey(const ForeignKeyClause &clause)
    {
        text += u"REFERENCES "_s;
        name(clause.table);
        if (!clause.columns.isEmpty())
            names(clause.columns);
        for (const auto &action : clause.actions)
            text += u' ' + action;
    }

    void defaultValue(const Expression &value)
    {
        // DEFAULT takes a literal or a signed number as it is, anything else in parentheses.
        const auto *unary = std::get_if<UnaryExpression>(&value.node);
        // Only plus or minus directly on a number counts: -5 is written bare, while -'a', ~5 and -
        // -5 get parentheses. The kind of the operand is read last, after the checks that make the
        // access valid.
        const bool signedNumber = unary && unary->op != UnaryOp::Not && unary->op != UnaryOp::BitNot
            && std::holds_alternative<Literal>(unary->operand->node)
            && std::get<Literal>(unary->operand->node).kind == Literal::Kind::Number;
        if (std::holds_alternative<Literal>(value.node) || signedNumber) {
            expression(value);
            return;
        }
        text += u'(';
        expression(value);
        text += u')';
    }

    // An optional name comes first, then the text for the kind. Check, Default and Generated
    // dereference the expression, so it must be set for them; the other kinds do not use it.
    void columnConstraint(const ColumnConstraint &c)
    {
        if (!c.name.isEmpty()) {
            text += u"CONSTRAINT "_s;
            name(c.name);
            text += u' ';
        }
        using Kind = ColumnConstraint::Kind;
        switch (c.kind) {
        case Kind::PrimaryKey:
            text += u"PRIMARY KEY"_s;
            if (c.order == SortOrder::Asc)
                text += u" ASC"_s;
            else if (c.order == SortOrder::Desc)
                text += u" DESC"_s;
            // The conflict clause has to come between the direction and AUTOINCREMENT, as in
            // "PRIMARY KEY ASC ON CONFLICT FAIL AUTOINCREMENT".
            onConflict(c.onConflict);
            if (c.autoincrement)
                text += u" AUTOINCREMENT"_s;
            break;
        case Kind::NotNull:
            text += u"NOT NULL"_s;
            onConflict(c.onConflict);
            break;
        case Kind::Null:
            text += u"NULL"_s;
            onConflict(c.onConflict);
            break;
        case Kind::Unique:
            text += u"UNIQUE"_s;
            onConflict(c.onConflict);
            break;
        case Kind::Check:
            text += u"CHECK ("_s;
            expression(*c.expression);
            text += u')';
            break;
        case Kind::Default:
            text += u"DEFAULT "_s;
            defaultValue(*c.expression);
            break;
        case Kind::Collate:
            text += u"COLLATE "_s;
            name(c.collation);
            break;
        case Kind::References:
            foreignKey(c.foreignKey);
            break;
        case Kind::Generated:
            // GENERATED ALWAYS is optional in SQLite, so the short form "AS (…)" is kept when the
            // words were left out. The storage word, if there is one, is copied after the
            // expression.
            if (c.generatedAlways)
                text += u"GENERATED ALWAYS "_s;
            text += u"AS ("_s;
            expression(*c.expression);
            text += u')';
            if (!c.generatedStorage.isEmpty())
                text += u' ' + c.generatedStorage;
            break;
        }
    }

    void tableConstraint(const TableConstraint &c)
    {
        if (!c.name.isEmpty()) {
            text += u"CONSTRAINT "_s;
            name(c.name);
            text += u' ';
        }
        using Kind = TableConstraint::Kind;
        switch (c.kind) {
        // PRIMARY KEY and UNIQUE differ only in their keyword and share the column list and
        // conflict clause.
        case Kind::PrimaryKey:
        case Kind::Unique:
            text += c.kind == Kind::PrimaryKey ? u"PRIMARY KEY "_s : u"UNIQUE "_s;
            indexedColumns(c.columns);
            onConflict(c.onConflict);
            break;
        case Kind::Check:
            text += u"CHECK ("_s;
            expression(*c.check);
            text += u')';
            break;
        case Kind::ForeignKey:
            text += u"FOREIGN KEY "_s;
            names(c.foreignKeyColumns);
            text += u' ';
            foreignKey(c.foreignKey);
            break;
        }
    }

    void write(const CreateTableStatement &s)
    {
        text += s.temporary ? u"CREATE TEMP TABLE "_s : u"CREATE TABLE "_s;
        if (s.ifNotExists)
            text += u"IF NOT EXISTS "_s;
        qualifiedName(s.schema, s.name);
        text += u" ("_s;
        // One flag serves both loops, so the comma between the last column and the first table
        // constraint is right, and constraints alone would not start with one.
        bool first = true;
        for (const auto &column : s.columns) {
            if (!first)
                text += u", "_s;
            first = false;
            name(column.name);
            // SQLite allows columns without a type. The type is copied unquoted for the same
            // reason as in CAST.
            if (!column.typeName.isEmpty())
                text += u' ' + column.typeName;
            for (const auto &constraint : column.constraints) {
                text += u' ';
                columnConstraint(constraint);
            }
        }
        for (const auto &constraint : s.constraints) {
            if (!first)
                text += u", "_s;
            first = false;
            tableConstraint(constraint);
        }
        text += u')';
        // Table options follow the closing parenthesis and are separated by commas, for example ")
        // WITHOUT ROWID, STRICT". They are collected first so that no stray space appears when
        // there are none.
        QStringList options;
        if (s.withoutRowid)
            options.append(u"WITHOUT ROWID"_s);
        if (s.strict)
            options.append(u"STRICT"_s);
        if (!options.isEmpty())
            text += u' ' + options.join(u", "_s);
    }

    void write(const SelectStatement &s) { select(s); }

    // The mode is written only if it was given; a plain BEGIN stays plain, which SQLite treats as
    // deferred.
    void write(const BeginStatement &s)
    {
        text += u"BEGIN"_s;
        switch (s.mode) {
        case BeginStatement::Mode::Deferred:
            text += u" DEFERRED"_s;
            break;
        case BeginStatement::Mode::Immediate:
            text += u" IMMEDIATE"_s;
            break;
        case BeginStatement::Mode::Exclusive:
            text += u" EXCLUSIVE"_s;
            break;
        case BeginStatement::Mode::Unspecified:
            break;
        }
        if (s.transactionWord)
            text += u" TRANSACTION"_s;
    }

    // END and COMMIT mean the same to SQLite; the flag only keeps the word that was used.
    void write(const CommitStatement &s)
    {
        text += s.endWord ? u"END"_s : u"COMMIT"_s;
        if (s.transactionWord)
            text += u" TRANSACTION"_s;
    }
};

} // namespace

// Leaves a name bare only if it is a plain word and not a keyword. user_id stays as it is, order
// becomes "order", and a"b becomes "a""b". An empty name gives a pair of quotes.
QString quoteIdentifier(const QString &name)
{
    if (isPlainWord(name) && !isSqlKeyword(name))
        return name;
    return doubleQuoted(name);
}

// Doubles inner single quotes and adds the outer ones, so it's becomes 'it''s'. Backslashes are
// left alone, as SQLite gives them no special meaning in strings.
QString quoteString(const QString &value)
{
    QString quoted = value;
    quoted.replace(u'\'', u"''"_s);
    return u'\'' + quoted + u'\'';
}

// Picks the write overload by the type of the statement. A new statement type therefore needs an
// overload in Writer before this compiles.
QString writeSql(const Statement &statement)
{
    Writer writer;
    std::visit([&writer](const auto &node) { writer.write(node); }, statement.node);
    return writer.text;
}

QString writeSql(const SelectStatement &select)
{
    Writer writer;
    writer.select(select);
    return writer.text;
}

// Starts at the default level, so the outermost expression gets no precedence parentheses. A
// caller that puts the text into a larger expression has to add them itself.
QString writeSql(const Expression &expression)
{
    Writer writer;
    writer.expression(expression);
    return writer.text;
}

} // namespace orvane::sql
