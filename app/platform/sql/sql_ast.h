#pragma once

// The SQL syntax tree: expressions (sql_expression.h) and the statement kinds the replicated
// store rewrites (CREATE TABLE, INSERT, UPDATE, DELETE), SELECT, and BEGIN / COMMIT so that they
// can be refused. Include this header, not sql_expression.h: it completes the types that
// expressions hold.

#include "platform/sql/sql_expression.h"

namespace orvane::sql {

/// ON CONFLICT resolution of a constraint, or the OR mode of INSERT / UPDATE.
enum class ConflictResolution { Unspecified, Rollback, Abort, Replace, Fail, Ignore };

struct CommonTableExpression {
    enum class Materialization { Unspecified, Materialized, NotMaterialized };
    QString name;
    QStringList columns;
    Materialization materialization = Materialization::Unspecified;
    SelectPtr select;
};

struct WithClause {
    bool recursive = false;
    std::vector<CommonTableExpression> tables;
};

/// One column of a result list or a RETURNING clause: *, table.* or an expression.
struct ResultColumn {
    enum class Kind { Expression, Star, TableStar };
    Kind kind = Kind::Expression;
    QString table;
    ExpressionPtr expression;
    QString alias;
};

struct JoinClause;

/// An item of FROM: a table, a table-valued function, a subquery or a parenthesised join.
struct TableSource {
    enum class Kind { Table, Function, Subquery, Join };
    enum class Indexing { Unspecified, IndexedBy, NotIndexed };
    Kind kind = Kind::Table;
    QString schema;
    QString name;
    ExpressionList arguments;        ///< function arguments
    SelectPtr select;                ///< subquery
    std::unique_ptr<JoinClause> join; ///< parenthesised join
    QString alias;
    Indexing indexing = Indexing::Unspecified;
    QString indexName;
};

struct JoinOperator {
    enum class Kind { Comma, Plain, Left, Right, Full, Inner, Cross };
    Kind kind = Kind::Comma;
    bool natural = false;
    bool outer = false;
};

struct JoinPart {
    JoinOperator op;
    TableSource source;
    ExpressionPtr on;
    QStringList usingColumns;
};

struct JoinClause {
    TableSource first;
    std::vector<JoinPart> joins;
};

struct NamedWindow {
    QString name;
    WindowDefinition definition;
};

/// One SELECT … or VALUES … of a (possibly compound) select.
struct SelectCore {
    bool isValues = false;
    std::vector<ExpressionList> rows; ///< VALUES rows
    bool distinct = false;
    bool all = false;
    std::vector<ResultColumn> columns;
    std::optional<JoinClause> from;
    ExpressionPtr where;
    ExpressionList groupBy;
    ExpressionPtr having;
    std::vector<NamedWindow> windows;
};

enum class CompoundOp { Union, UnionAll, Intersect, Except };

struct CompoundPart {
    CompoundOp op = CompoundOp::Union;
    SelectCore core;
};

struct SelectStatement {
    std::optional<WithClause> with;
    SelectCore core;
    std::vector<CompoundPart> compounds;
    std::vector<OrderingTerm> orderBy;
    ExpressionPtr limit;
    ExpressionPtr offset;
    /// LIMIT offset, count: written back in that form so that placeholders keep their order.
    bool offsetBeforeLimit = false;
};

/// A column of an index, key or conflict target: a name or an expression with its order.
struct IndexedColumn {
    ExpressionPtr expression;
    SortOrder order = SortOrder::Unspecified;
};

struct ForeignKeyClause {
    QString table;
    QStringList columns;
    /// Each action as written back: "ON DELETE CASCADE", "MATCH FULL", "DEFERRABLE INITIALLY DEFERRED".
    QStringList actions;
};

struct ColumnConstraint {
    enum class Kind { PrimaryKey, NotNull, Null, Unique, Check, Default, Collate, References, Generated };
    QString name; ///< CONSTRAINT name
    Kind kind = Kind::NotNull;
    SortOrder order = SortOrder::Unspecified;
    ConflictResolution onConflict = ConflictResolution::Unspecified;
    bool autoincrement = false;
    ExpressionPtr expression; ///< CHECK, DEFAULT and GENERATED
    QString collation;
    ForeignKeyClause foreignKey;
    bool generatedAlways = false;
    QString generatedStorage; ///< "STORED", "VIRTUAL" or empty
};

struct ColumnDefinition {
    QString name;
    QString typeName;
    std::vector<ColumnConstraint> constraints;
};

struct TableConstraint {
    enum class Kind { PrimaryKey, Unique, Check, ForeignKey };
    QString name; ///< CONSTRAINT name
    Kind kind = Kind::PrimaryKey;
    std::vector<IndexedColumn> columns; ///< PRIMARY KEY and UNIQUE
    ConflictResolution onConflict = ConflictResolution::Unspecified;
    ExpressionPtr check;
    QStringList foreignKeyColumns;
    ForeignKeyClause foreignKey;
};

struct CreateTableStatement {
    bool temporary = false;
    bool ifNotExists = false;
    QString schema;
    QString name;
    std::vector<ColumnDefinition> columns;
    std::vector<TableConstraint> constraints;
    bool withoutRowid = false;
    bool strict = false;
};

/// column = value, or (a, b) = row value.
struct Assignment {
    QStringList columns;
    bool columnList = false; ///< written as (a, b) even with one name
    ExpressionPtr value;
};

struct UpsertClause {
    std::vector<IndexedColumn> target;
    ExpressionPtr targetWhere;
    bool doNothing = false;
    std::vector<Assignment> set;
    ExpressionPtr where;
};

struct InsertStatement {
    std::optional<WithClause> with;
    bool replaceVerb = false; ///< REPLACE INTO instead of INSERT
    ConflictResolution orMode = ConflictResolution::Unspecified;
    QString schema;
    QString table;
    QString alias;
    QStringList columns;
    SelectPtr source; ///< VALUES or SELECT; null with DEFAULT VALUES
    std::vector<UpsertClause> upserts;
    std::vector<ResultColumn> returning;

    /// Whether the source is a plain VALUES list (no WITH, compound, ORDER BY or LIMIT).
    bool hasValuesSource() const
    {
        return source && source->core.isValues && !source->with && source->compounds.empty()
            && source->orderBy.empty() && !source->limit;
    }
};

/// The table of an UPDATE or DELETE.
struct QualifiedTable {
    QString schema;
    QString name;
    QString alias;
    TableSource::Indexing indexing = TableSource::Indexing::Unspecified;
    QString indexName;
};

struct UpdateStatement {
    std::optional<WithClause> with;
    ConflictResolution orMode = ConflictResolution::Unspecified;
    QualifiedTable table;
    std::vector<Assignment> set;
    std::optional<JoinClause> from;
    ExpressionPtr where;
    std::vector<ResultColumn> returning;
};

struct DeleteStatement {
    std::optional<WithClause> with;
    QualifiedTable table;
    ExpressionPtr where;
    std::vector<ResultColumn> returning;
};

struct BeginStatement {
    enum class Mode { Unspecified, Deferred, Immediate, Exclusive };
    Mode mode = Mode::Unspecified;
    bool transactionWord = false;
};

struct CommitStatement {
    bool endWord = false; ///< END instead of COMMIT
    bool transactionWord = false;
};

struct Statement {
    using Node = std::variant<SelectStatement, InsertStatement, UpdateStatement, DeleteStatement,
                              CreateTableStatement, BeginStatement, CommitStatement>;
    Node node;
};

} // namespace orvane::sql
