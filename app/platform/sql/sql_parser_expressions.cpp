/*
 * Turns a token stream into expression trees by recursive descent. expression() reads one operand,
 * then folds the operators after it onto that operand in a loop; primary() handles literals,
 * parentheses, names and keyword forms, and goes back to expression() for nested parts. The
 * methods share one read position and do not back up, so a choice between forms is made by looking
 * ahead. Finished nodes are moved into their parents. Input that breaks a form ends in fail() or
 * an expect call, while a token that merely cannot continue an expression is left for the caller.
 */
#include "platform/sql/sql_keywords.h"
#include "platform/sql/sql_parser_core.h"
#include "platform/sql/sql_precedence.h"
#include "platform/sql/sql_syntax_exception.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane::sql {

namespace {

// Serves both to pick the operator and, on the token after NOT, to check that the NOT belongs to
// one. These words are non-reserved, so where an operand is expected, like(a, b) is still read as
// a function call.
std::optional<PatternOp> patternOp(const Token &token)
{
    if (token.isWord(u"LIKE"))
        return PatternOp::Like;
    if (token.isWord(u"GLOB"))
        return PatternOp::Glob;
    if (token.isWord(u"REGEXP"))
        return PatternOp::Regexp;
    if (token.isWord(u"MATCH"))
        return PatternOp::Match;
    return std::nullopt;
}

// A symbol operator with the level that expression() compares with minLevel. Operators written as
// words are handled in its loop instead.
struct BinaryToken {
    QStringView symbol;
    BinaryOp op;
    int level;
};

// The whole token text is compared, so "<" does not match "<=" and the order of rows is free.
// Where two spellings share an operator, as = and == do, the tree does not keep which one was
// written.
constexpr BinaryToken kBinaryTokens[] = {
    {u"=", BinaryOp::Equal, Precedence::Equality},
    {u"==", BinaryOp::Equal, Precedence::Equality},
    {u"!=", BinaryOp::NotEqual, Precedence::Equality},
    {u"<>", BinaryOp::NotEqual, Precedence::Equality},
    {u"<", BinaryOp::Less, Precedence::Comparison},
    {u"<=", BinaryOp::LessEqual, Precedence::Comparison},
    {u">", BinaryOp::Greater, Precedence::Comparison},
    {u">=", BinaryOp::GreaterEqual, Precedence::Comparison},
    {u"&", BinaryOp::BitAnd, Precedence::Bitwise},
    {u"|", BinaryOp::BitOr, Precedence::Bitwise},
    {u"<<", BinaryOp::ShiftLeft, Precedence::Bitwise},
    {u">>", BinaryOp::ShiftRight, Precedence::Bitwise},
    {u"+", BinaryOp::Add, Precedence::Additive},
    {u"-", BinaryOp::Subtract, Precedence::Additive},
    {u"*", BinaryOp::Multiply, Precedence::Multiplicative},
    {u"/", BinaryOp::Divide, Precedence::Multiplicative},
    {u"%", BinaryOp::Modulo, Precedence::Multiplicative},
    {u"||", BinaryOp::Concat, Precedence::Concat},
    {u"->", BinaryOp::Extract, Precedence::Concat},
    {u"->>", BinaryOp::ExtractText, Precedence::Concat},
};

ExpressionPtr binary(BinaryOp op, ExpressionPtr left, ExpressionPtr right)
{
    return Expression::make(BinaryExpression{op, std::move(left), std::move(right)});
}

} // namespace

// Precedence climbing over SQLite's operator levels; every binary operator is left-associative.
ExpressionPtr ParserCore::expression(int minLevel)
{
    // minLevel is the loosest operator level this call may take; a looser operator stays unread
    // for the calling frame.
    ExpressionPtr left;
    const Token &first = peek();
    // A prefix operator is accepted whatever minLevel is, which is what lets a = NOT b parse.
    if (first.is(u"-") || first.is(u"+") || first.is(u"~")) {
        advance();
        // The reference still names the operator after advance(), because only the position moves.
        const UnaryOp op = first.is(u"-") ? UnaryOp::Negate : first.is(u"+") ? UnaryOp::Plus : UnaryOp::BitNot;
        left = Expression::make(UnaryExpression{op, expression(Precedence::Unary)});
    } else if (first.isWord(u"NOT")) {
        advance();
        // Reading the operand at level Not makes NOT a = b negate the whole comparison, while NOT
        // a AND b negates only a.
        left = Expression::make(UnaryExpression{UnaryOp::Not, expression(Precedence::Not)});
    } else {
        left = primary();
    }

    // Each turn folds one operator onto left. In a - b - c the right side is read at Additive + 1,
    // so it takes b and stops at the second minus; left becomes (a - b), and the next turn adds c.
    // In a + b * c the right side may take the tighter * and returns b * c.
    while (true) {
        const Token &token = peek();
        if (token.isWord(u"OR") && minLevel <= Precedence::Or) {
            advance();
            // The recursive call has its own left, so it does not matter whether this one is moved
            // before or after that call runs.
            left = binary(BinaryOp::Or, std::move(left), expression(Precedence::Or + 1));
            continue;
        }
        if (token.isWord(u"AND") && minLevel <= Precedence::And) {
            advance();
            left = binary(BinaryOp::And, std::move(left), expression(Precedence::And + 1));
            continue;
        }
        if (token.isWord(u"COLLATE") && minLevel <= Precedence::Collate) {
            advance();
            left = Expression::make(CollateExpression{std::move(left), name(false)});
            continue;
        }
        if (token.type == TokenType::Punctuation) {
            const BinaryToken *match = nullptr;
            for (const auto &candidate : kBinaryTokens) {
                if (token.text == candidate.symbol)
                    match = &candidate;
            }
            // A symbol outside the table, such as ")" or ",", ends the expression, as does an
            // operator looser than minLevel.
            if (!match || match->level < minLevel)
                break;
            advance();
            left = binary(match->op, std::move(left), expression(match->level + 1));
            continue;
        }
        // The forms below share one level, so a single test covers them. A token that is not a
        // bare word, such as a quoted alias after the expression, also ends the expression here.
        if (minLevel > Precedence::Equality || token.type != TokenType::Word)
            break;

        // The equality level: IS, IN, LIKE and friends, BETWEEN, ISNULL, NOTNULL, NOT NULL.
        if (token.isWord(u"ISNULL") || token.isWord(u"NOTNULL")) {
            const bool notNull = token.isWord(u"NOTNULL");
            advance();
            // There is no right operand to read, and the loop goes on: a ISNULL = 0 compares the
            // result of the test with 0.
            left = Expression::make(NullTest{notNull, std::move(left)});
            continue;
        }
        if (token.isWord(u"IS")) {
            advance();
            // A NOT straight after IS belongs to the operator. So a IS NOT NULL becomes IsNot with
            // a Null literal on the right, whereas a NOT NULL becomes a NullTest.
            const bool negated = acceptWord(u"NOT");
            BinaryOp op = negated ? BinaryOp::IsNot : BinaryOp::Is;
            if (acceptWord(u"DISTINCT")) {
                expectWord(u"FROM");
                op = negated ? BinaryOp::IsNotDistinctFrom : BinaryOp::IsDistinctFrom;
            }
            left = binary(op, std::move(left), expression(Precedence::Equality + 1));
            continue;
        }
        bool negated = false;
        if (token.isWord(u"NOT")) {
            // Looks past NOT before consuming it, so that a NOT which starts none of these forms
            // stays in the stream for the caller.
            const Token &after = peek(1);
            if (after.isWord(u"NULL")) {
                advance();
                advance();
                left = Expression::make(NullTest{true, std::move(left)});
                continue;
            }
            if (!after.isWord(u"IN") && !after.isWord(u"BETWEEN") && !patternOp(after))
                break;
            advance();
            negated = true;
        }
        // If NOT was consumed, this token is IN, BETWEEN or a pattern operator, so the final break
        // is reached only with nothing consumed in this turn.
        const Token &op = peek();
        if (const auto pattern = patternOp(op)) {
            advance();
            PatternExpression node{*pattern, negated, std::move(left), expression(Precedence::Equality + 1), nullptr};
            // The escape is read at the Bitwise level, so a comparison after it applies to the
            // whole pattern test and not to the escape.
            if (acceptWord(u"ESCAPE"))
                node.escape = expression(Precedence::Bitwise);
            left = Expression::make(std::move(node));
            continue;
        }
        if (op.isWord(u"BETWEEN")) {
            advance();
            // The level of the bounds keeps AND out of them. In x BETWEEN 1 AND 5 AND y, low stops
            // at 1, the first AND is the separator, high stops at 5, and the second AND is left to
            // join y as a conjunction.
            BetweenExpression node{negated, std::move(left), expression(Precedence::Equality + 1), nullptr};
            expectWord(u"AND");
            node.high = expression(Precedence::Equality + 1);
            left = Expression::make(std::move(node));
            continue;
        }
        if (op.isWord(u"IN")) {
            advance();
            InExpression node;
            node.negated = negated;
            node.operand = std::move(left);
            // An empty list is accepted: IN () leaves values empty, select null and table empty.
            if (acceptPunct(u"(")) {
                if (atSelectStart())
                    node.select = selectPtr();
                else if (!peekPunct(u")"))
                    node.values = expressionList();
                expectPunct(u")");
            } else {
                // The first name is taken as the table until a dot shows that it was the schema.
                node.table = name(false);
                if (acceptPunct(u".")) {
                    node.schema = node.table;
                    node.table = name(false);
                }
            }
            left = Expression::make(std::move(node));
            continue;
        }
        break;
    }
    return left;
}

// Reads one operand without any operator around it. The order of the tests matters, because
// several keywords with a form of their own would also pass isName().
ExpressionPtr ParserCore::primary()
{
    const Token &token = peek();
    switch (token.type) {
    case TokenType::Number:
        advance();
        return Expression::make(Literal{Literal::Kind::Number, token.text});
    case TokenType::String:
        advance();
        return Expression::make(Literal{Literal::Kind::String, token.value});
    case TokenType::Blob:
        advance();
        return Expression::make(Literal{Literal::Kind::Blob, token.value});
    case TokenType::Parameter:
        advance();
        return Expression::make(BindParameter{token.text});
    case TokenType::Punctuation:
        if (acceptPunct(u"(")) {
            if (atSelectStart()) {
                auto select = selectPtr();
                expectPunct(u")");
                return Expression::make(SubqueryExpression{std::move(select)});
            }
            // At least one item is required, so () fails.
            ExpressionList items = expressionList();
            expectPunct(u")");
            // A single item is plain grouping and is returned as it is: (a) gives a, while (a, b)
            // gives a RowValue.
            if (items.size() == 1)
                return std::move(items.front());
            return Expression::make(RowValue{std::move(items)});
        }
        fail(u"Expected an expression"_s);
    case TokenType::End:
        fail(u"Expected an expression"_s);
    default:
        break;
    }

    static const std::pair<QStringView, Literal::Kind> wordLiterals[] = {
        {u"NULL", Literal::Kind::Null},
        {u"TRUE", Literal::Kind::True},
        {u"FALSE", Literal::Kind::False},
        {u"CURRENT_TIME", Literal::Kind::CurrentTime},
        {u"CURRENT_DATE", Literal::Kind::CurrentDate},
        {u"CURRENT_TIMESTAMP", Literal::Kind::CurrentTimestamp},
    };
    // Must come before the name test: TRUE and FALSE are non-reserved, so a bare true would
    // otherwise become a column.
    for (const auto &[word, kind] : wordLiterals) {
        if (token.isWord(word)) {
            advance();
            return Expression::make(Literal{kind, QString()});
        }
    }
    if (token.isWord(u"EXISTS")) {
        advance();
        expectPunct(u"(");
        auto select = selectPtr();
        expectPunct(u")");
        return Expression::make(ExistsExpression{std::move(select)});
    }
    if (token.isWord(u"CASE"))
        return caseExpression();
    // CAST is non-reserved too; without the parenthesis it falls through and is read as a column
    // name.
    if (token.isWord(u"CAST") && peekPunct(u"(", 1)) {
        advance();
        advance();
        CastExpression node{expression(), QString()};
        expectWord(u"AS");
        node.typeName = typeName(false);
        expectPunct(u")");
        return Expression::make(std::move(node));
    }
    if (!isName())
        fail(u"Expected an expression"_s);
    if (peekPunct(u"(", 1))
        return functionCall();

    ColumnRef ref;
    // The quoted flag has to be read before name() consumes the token.
    ref.columnQuoted = peek().type == TokenType::QuotedIdentifier;
    ref.column = name(false);
    // Each dot shifts the parts, with their flags, one place outwards. For main.t.c, column is
    // first main; then table is main and column t; then schema is main, table t and column c. A
    // further dot is left unread.
    if (acceptPunct(u".")) {
        ref.table = ref.column;
        ref.tableQuoted = ref.columnQuoted;
        ref.columnQuoted = peek().type == TokenType::QuotedIdentifier;
        ref.column = name(false);
        if (acceptPunct(u".")) {
            ref.schema = ref.table;
            ref.schemaQuoted = ref.tableQuoted;
            ref.table = ref.column;
            ref.tableQuoted = ref.columnQuoted;
            ref.columnQuoted = peek().type == TokenType::QuotedIdentifier;
            ref.column = name(false);
        }
    }
    return Expression::make(std::move(ref));
}

ExpressionPtr ParserCore::caseExpression()
{
    expectWord(u"CASE");
    CaseExpression node;
    // A null operand marks the form whose WHEN parts are conditions; otherwise they are values to
    // compare with the operand.
    if (!peekWord(u"WHEN"))
        node.operand = expression();
    while (acceptWord(u"WHEN")) {
        CaseExpression::When when;
        when.condition = expression();
        expectWord(u"THEN");
        when.result = expression();
        node.whens.push_back(std::move(when));
    }
    if (node.whens.empty())
        fail(u"Expected WHEN"_s);
    // Without ELSE, elseResult stays null.
    if (acceptWord(u"ELSE"))
        node.elseResult = expression();
    expectWord(u"END");
    return Expression::make(std::move(node));
}

ExpressionPtr ParserCore::functionCall()
{
    FunctionCall call;
    call.name = name(false);
    expectPunct(u"(");
    // Both f(*) and f() leave arguments empty; only star tells them apart.
    if (acceptPunct(u"*")) {
        call.star = true;
    } else if (!peekPunct(u")")) {
        call.distinct = acceptWord(u"DISTINCT");
        // ALL is the default, so it is consumed but not recorded.
        if (!call.distinct)
            acceptWord(u"ALL");
        call.arguments = expressionList();
        if (acceptWord(u"ORDER")) {
            expectWord(u"BY");
            call.orderBy = orderingTerms();
        }
    }
    expectPunct(u")");
    // FILTER counts only with a parenthesis after it, and has to stand before OVER.
    if (peekWord(u"FILTER") && peekPunct(u"(", 1)) {
        advance();
        advance();
        expectWord(u"WHERE");
        call.filter = expression();
        expectPunct(u")");
    }
    // At most one of over and overName is set. OVER () gives a non-null but empty definition,
    // which keeps it distinct from a call without OVER.
    if (acceptWord(u"OVER")) {
        if (acceptPunct(u"(")) {
            call.over = std::make_unique<WindowDefinition>(windowDefinition());
            expectPunct(u")");
        } else {
            call.overName = name(false);
        }
    }
    return Expression::make(std::move(call));
}

// Reads one or more expressions, so callers that allow an empty list test for ")" first. A
// trailing comma fails, because another expression must follow it.
ExpressionList ParserCore::expressionList()
{
    ExpressionList list;
    do {
        list.push_back(expression());
    } while (acceptPunct(u","));
    return list;
}

std::vector<OrderingTerm> ParserCore::orderingTerms()
{
    std::vector<OrderingTerm> terms;
    do {
        OrderingTerm term;
        term.expression = expression();
        // An omitted direction stays Unspecified instead of becoming Asc, so the tree keeps what
        // was written. The NULLS part is independent of it.
        if (acceptWord(u"ASC"))
            term.order = SortOrder::Asc;
        else if (acceptWord(u"DESC"))
            term.order = SortOrder::Desc;
        if (acceptWord(u"NULLS")) {
            if (acceptWord(u"FIRST"))
                term.nulls = NullsOrder::First;
            else {
                expectWord(u"LAST");
                term.nulls = NullsOrder::Last;
            }
        }
        terms.push_back(std::move(term));
    } while (acceptPunct(u","));
    return terms;
}

// The inside of OVER ( … ) or WINDOW name AS ( … ).
WindowDefinition ParserCore::windowDefinition()
{
    // The clauses are tried in one fixed order, each optional. One out of place is not consumed
    // and makes the closing parenthesis check in the caller fail.
    WindowDefinition window;
    const auto frameUnit = [this](qsizetype ahead) {
        return peekWord(u"RANGE", ahead) || peekWord(u"ROWS", ahead) || peekWord(u"GROUPS", ahead);
    };
    // PARTITION, RANGE, ROWS and GROUPS are non-reserved, so without these exclusions they would
    // be taken for a base window name.
    if (isName() && !peekWord(u"PARTITION") && !peekWord(u"ORDER") && !frameUnit(0))
        window.baseName = name(false);
    if (acceptWord(u"PARTITION")) {
        expectWord(u"BY");
        window.partitionBy = expressionList();
    }
    if (acceptWord(u"ORDER")) {
        expectWord(u"BY");
        window.orderBy = orderingTerms();
    }
    if (!frameUnit(0))
        return window;

    FrameSpec frame;
    const Token &unit = advance();
    frame.unit = unit.isWord(u"RANGE") ? FrameSpec::Unit::Range
        : unit.isWord(u"ROWS")         ? FrameSpec::Unit::Rows
                                       : FrameSpec::Unit::Groups;
    // Reads one frame bound. UNBOUNDED and CURRENT are tested first because both could otherwise
    // be read as column names in an offset expression.
    const auto bound = [this]() {
        FrameBound b;
        if (acceptWord(u"UNBOUNDED")) {
            if (acceptWord(u"PRECEDING")) {
                b.kind = FrameBound::Kind::UnboundedPreceding;
            } else {
                expectWord(u"FOLLOWING");
                b.kind = FrameBound::Kind::UnboundedFollowing;
            }
        } else if (acceptWord(u"CURRENT")) {
            expectWord(u"ROW");
            b.kind = FrameBound::Kind::CurrentRow;
        } else {
            // Level Not leaves AND and OR out of the offset, so AND remains available as the
            // separator of BETWEEN.
            b.offset = expression(Precedence::Not);
            if (acceptWord(u"PRECEDING")) {
                b.kind = FrameBound::Kind::Preceding;
            } else {
                expectWord(u"FOLLOWING");
                b.kind = FrameBound::Kind::Following;
            }
        }
        return b;
    };
    // ROWS BETWEEN 2 PRECEDING AND CURRENT ROW sets both bounds; ROWS 2 PRECEDING sets only start
    // and leaves end without a value.
    if (acceptWord(u"BETWEEN")) {
        frame.start = bound();
        expectWord(u"AND");
        frame.end = bound();
    } else {
        frame.start = bound();
    }
    if (acceptWord(u"EXCLUDE")) {
        if (acceptWord(u"NO")) {
            expectWord(u"OTHERS");
            frame.exclude = FrameSpec::Exclude::NoOthers;
        } else if (acceptWord(u"CURRENT")) {
            expectWord(u"ROW");
            frame.exclude = FrameSpec::Exclude::CurrentRow;
        } else if (acceptWord(u"GROUP")) {
            frame.exclude = FrameSpec::Exclude::Group;
        } else {
            expectWord(u"TIES");
            frame.exclude = FrameSpec::Exclude::Ties;
        }
    }
    window.frame = std::move(frame);
    return window;
}

// A type name as written: words, then an optional "(n)" or "(n, m)" of signed numbers.
QString ParserCore::typeName(bool inColumnDefinition)
{
    static const QStringView constraintStarts[] = {u"CONSTRAINT", u"PRIMARY", u"NOT", u"NULL",
                                                   u"UNIQUE", u"CHECK", u"DEFAULT", u"COLLATE",
                                                   u"REFERENCES", u"GENERATED", u"AS"};
    QStringList words;
    while (true) {
        const Token &token = peek();
        if (token.type == TokenType::Word) {
            // A reserved word ends the type in either mode. The list matters for non-reserved
            // words such as GENERATED, which start a constraint in a column definition but may be
            // part of the type in a CAST.
            bool stop = !isName();
            for (const auto start : constraintStarts)
                stop = stop || (inColumnDefinition && token.isWord(start));
            if (stop)
                break;
        } else if (token.type != TokenType::QuotedIdentifier && token.type != TokenType::String) {
            break;
        }
        words.append(advance().text);
    }
    if (words.isEmpty())
        fail(u"Expected a type name"_s);
    // Spacing is normalised: words are joined by one space and sizes by a comma and a space, so
    // DECIMAL ( 10,2 ) becomes DECIMAL(10, 2).
    QString text = words.join(u' ');
    if (acceptPunct(u"(")) {
        QStringList sizes;
        do {
            QString number;
            // The sign is a token of its own, so it is put back in front of the digits.
            if (peekPunct(u"-") || peekPunct(u"+"))
                number = advance().text;
            if (peek().type != TokenType::Number)
                fail(u"Expected a number"_s);
            sizes.append(number + advance().text);
        } while (acceptPunct(u","));
        expectPunct(u")");
        text += u'(' + sizes.join(u", "_s) + u')';
    }
    return text;
}

} // namespace orvane::sql
