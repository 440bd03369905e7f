#pragma once

// Expression nodes of the SQL syntax tree (include platform/sql/sql_ast.h to use them). Nodes
// own their children and are move-only. Parentheses are not kept: the writer puts them back
// where precedence needs them.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace orvane::sql {

struct Expression;
struct SelectStatement;
using ExpressionPtr = std::unique_ptr<Expression>;
using ExpressionList = std::vector<ExpressionPtr>;
using SelectPtr = std::unique_ptr<SelectStatement>;

enum class SortOrder { Unspecified, Asc, Desc };
enum class NullsOrder { Unspecified, First, Last };

/// An ORDER BY term.
struct OrderingTerm {
    ExpressionPtr expression;
    SortOrder order = SortOrder::Unspecified;
    NullsOrder nulls = NullsOrder::Unspecified;
};

struct Literal {
    enum class Kind { Number, String, Blob, Null, True, False, CurrentTime, CurrentDate, CurrentTimestamp };
    Kind kind = Kind::Null;
    /// A number as written, a string's content (unescaped), a blob's hex digits.
    QString text;
};

/// A placeholder: "?", "?NNN", ":name", "@name" or "$name".
struct BindParameter {
    QString text;
    /// Whether this is a bare "?" without a number.
    bool isBare() const { return text == u"?"; }
};

struct ColumnRef {
    QString schema;
    QString table;
    QString column;
    /// Whether each part was written quoted ("name", `name` or [name]). A quoted column stays
    /// quoted when written back: SQLite may read a bare word such as true or current_time apart
    /// from the name.
    bool schemaQuoted = false;
    bool tableQuoted = false;
    bool columnQuoted = false;
};

enum class UnaryOp { Negate, Plus, BitNot, Not };

struct UnaryExpression {
    UnaryOp op = UnaryOp::Not;
    ExpressionPtr operand;
};

enum class BinaryOp {
    Concat, Extract, ExtractText,                        // ||  ->  ->>
    Multiply, Divide, Modulo,                            // *  /  %
    Add, Subtract,                                       // +  -
    BitAnd, BitOr, ShiftLeft, ShiftRight,                // &  |  <<  >>
    Less, LessEqual, Greater, GreaterEqual,              // <  <=  >  >=
    Equal, NotEqual, Is, IsNot, IsDistinctFrom, IsNotDistinctFrom,
    And, Or,
};

struct BinaryExpression {
    BinaryOp op = BinaryOp::And;
    ExpressionPtr left;
    ExpressionPtr right;
};

enum class PatternOp { Like, Glob, Regexp, Match };

/// left [NOT] LIKE right [ESCAPE escape], and GLOB, REGEXP, MATCH.
struct PatternExpression {
    PatternOp op = PatternOp::Like;
    bool negated = false;
    ExpressionPtr left;
    ExpressionPtr right;
    ExpressionPtr escape;
};

struct BetweenExpression {
    bool negated = false;
    ExpressionPtr operand;
    ExpressionPtr low;
    ExpressionPtr high;
};

/// operand [NOT] IN (values…) | (select) | table.
struct InExpression {
    bool negated = false;
    ExpressionPtr operand;
    ExpressionList values;
    SelectPtr select;
    QString schema;
    QString table;
};

/// operand ISNULL, or operand NOTNULL / NOT NULL.
struct NullTest {
    bool notNull = false;
    ExpressionPtr operand;
};

struct CollateExpression {
    ExpressionPtr operand;
    QString collation;
};

struct CastExpression {
    ExpressionPtr operand;
    QString typeName;
};

struct FrameBound {
    enum class Kind { UnboundedPreceding, Preceding, CurrentRow, Following, UnboundedFollowing };
    Kind kind = Kind::CurrentRow;
    ExpressionPtr offset; ///< for Preceding and Following
};

struct FrameSpec {
    enum class Unit { Range, Rows, Groups };
    enum class Exclude { Unspecified, NoOthers, CurrentRow, Group, Ties };
    Unit unit = Unit::Rows;
    FrameBound start;
    std::optional<FrameBound> end; ///< set for BETWEEN start AND end
    Exclude exclude = Exclude::Unspecified;
};

struct WindowDefinition {
    QString baseName;
    ExpressionList partitionBy;
    std::vector<OrderingTerm> orderBy;
    std::optional<FrameSpec> frame;
};

struct FunctionCall {
    QString name;
    bool distinct = false;
    bool star = false; ///< count(*)
    ExpressionList arguments;
    std::vector<OrderingTerm> orderBy; ///< aggregate ORDER BY inside the parentheses
    ExpressionPtr filter;              ///< FILTER (WHERE filter)
    QString overName;                  ///< OVER name
    std::unique_ptr<WindowDefinition> over;
};

/// (a, b, …): a row value of two or more items.
struct RowValue {
    ExpressionList items;
};

/// (SELECT …) used as a value.
struct SubqueryExpression {
    SelectPtr select;
};

struct ExistsExpression {
    SelectPtr select;
};

struct CaseExpression {
    struct When {
        ExpressionPtr condition;
        ExpressionPtr result;
    };
    ExpressionPtr operand;
    std::vector<When> whens;
    ExpressionPtr elseResult;
};

struct Expression {
    using Node = std::variant<Literal, BindParameter, ColumnRef, UnaryExpression, BinaryExpression,
                              PatternExpression, BetweenExpression, InExpression, NullTest,
                              CollateExpression, CastExpression, FunctionCall, RowValue,
                              SubqueryExpression, ExistsExpression, CaseExpression>;
    Node node;

    /// A new expression holding `node`.
    template<typename T>
    static ExpressionPtr make(T node)
    {
        return std::make_unique<Expression>(Expression{Node(std::move(node))});
    }
};

} // namespace orvane::sql
