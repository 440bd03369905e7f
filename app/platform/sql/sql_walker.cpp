/*
 * Walks a mutable syntax tree depth first and hands its expressions to a callback. Each
 * forEachExpression overload builds a short-lived Walker, which calls the callback on an
 * expression and then picks a children overload by node type to go deeper. Statements, subqueries,
 * joins and windows are not expressions: they are only walked through for what they contain. The
 * order of the calls inside each method is the contract, since it has to follow the order in which
 * the clauses stand in SQL text.
 */
#include "platform/sql/sql_walker.h"

namespace orvane::sql {

namespace {

// Holds only a reference to the callback, so the callback must outlive the walker. The walker
// keeps no other state, and the nesting of the tree is the depth of the recursion.
class Walker
{
public:
    explicit Walker(const ExpressionVisitor &visit)
        : m_visit(visit)
    {
    }

    // Optional parts such as an absent WHERE or ELSE are null pointers and are skipped here, so
    // callers pass them on without a test.
    void expression(ExpressionPtr &e)
    {
        if (e)
            expression(*e);
    }

    void expression(Expression &e)
    {
        // The callback runs before the node is inspected, so if it replaces e.node, the children
        // of the new node are walked. A callback that wraps an expression in a new parent will
        // therefore meet the wrapped one again and must be able to tell.
        m_visit(e);
        std::visit([this](auto &node) { children(node); }, e.node);
    }

    void list(ExpressionList &items)
    {
        for (auto &item : items)
            expression(item);
    }

    // Leaves have empty overloads because std::visit needs a match for each node type it can meet.
    void children(Literal &) {}
    void children(BindParameter &) {}
    void children(ColumnRef &) {}
    void children(UnaryExpression &e) { expression(e.operand); }
    void children(BinaryExpression &e)
    {
        expression(e.left);
        expression(e.right);
    }
    void children(PatternExpression &e)
    {
        expression(e.left);
        expression(e.right);
        expression(e.escape);
    }
    void children(BetweenExpression &e)
    {
        expression(e.operand);
        expression(e.low);
        expression(e.high);
    }
    // A plain table name after IN is not an expression, so that form yields just the operand.
    void children(InExpression &e)
    {
        expression(e.operand);
        list(e.values);
        if (e.select)
            select(*e.select);
    }
    void children(NullTest &e) { expression(e.operand); }
    void children(CollateExpression &e) { expression(e.operand); }
    void children(CastExpression &e) { expression(e.operand); }
    void children(FunctionCall &e)
    {
        list(e.arguments);
        orderingTerms(e.orderBy);
        expression(e.filter);
        if (e.over)
            window(*e.over);
    }
    void children(RowValue &e) { list(e.items); }
    // The subquery is dereferenced without a test here and in EXISTS, so it must be set.
    void children(SubqueryExpression &e) { select(*e.select); }
    void children(ExistsExpression &e) { select(*e.select); }
    void children(CaseExpression &e)
    {
        expression(e.operand);
        for (auto &when : e.whens) {
            expression(when.condition);
            expression(when.result);
        }
        expression(e.elseResult);
    }

    void orderingTerms(std::vector<OrderingTerm> &terms)
    {
        for (auto &term : terms)
            expression(term.expression);
    }

    void window(WindowDefinition &w)
    {
        list(w.partitionBy);
        orderingTerms(w.orderBy);
        if (w.frame) {
            expression(w.frame->start.offset);
            if (w.frame->end)
                expression(w.frame->end->offset);
        }
    }

    void with(std::optional<WithClause> &clause)
    {
        if (!clause)
            return;
        for (auto &cte : clause->tables)
            select(*cte.select);
    }

    void resultColumns(std::vector<ResultColumn> &columns)
    {
        for (auto &column : columns)
            expression(column.expression);
    }

    // Looks at arguments, subquery and nested join whatever the kind of source; parts that are
    // empty or null add nothing.
    void tableSource(TableSource &source)
    {
        list(source.arguments);
        if (source.select)
            select(*source.select);
        if (source.join)
            joinClause(*source.join);
    }

    void joinClause(JoinClause &clause)
    {
        tableSource(clause.first);
        for (auto &part : clause.joins) {
            tableSource(part.source);
            expression(part.on);
        }
    }

    void core(SelectCore &c)
    {
        for (auto &row : c.rows)
            list(row);
        resultColumns(c.columns);
        if (c.from)
            joinClause(*c.from);
        expression(c.where);
        list(c.groupBy);
        expression(c.having);
        for (auto &named : c.windows)
            window(named.definition);
    }

    void select(SelectStatement &s)
    {
        with(s.with);
        core(s.core);
        for (auto &part : s.compounds)
            core(part.core);
        orderingTerms(s.orderBy);
        // In "LIMIT ?, ?" the first placeholder is the offset, in "LIMIT ? OFFSET ?" it is the
        // limit. Without this switch, placeholders numbered during the walk would be swapped in
        // one of the two forms.
        if (s.offsetBeforeLimit) {
            expression(s.offset);
            expression(s.limit);
        } else {
            expression(s.limit);
            expression(s.offset);
        }
    }

    void assignments(std::vector<Assignment> &set)
    {
        for (auto &assignment : set)
            expression(assignment.value);
    }

    void indexedColumns(std::vector<IndexedColumn> &columns)
    {
        for (auto &column : columns)
            expression(column.expression);
    }

    void statement(SelectStatement &s) { select(s); }

    // Follows the text: WITH, then the rows or query, then the upserts, then RETURNING. With
    // DEFAULT VALUES there is no source to walk.
    void statement(InsertStatement &s)
    {
        with(s.with);
        if (s.source)
            select(*s.source);
        for (auto &upsert : s.upserts) {
            indexedColumns(upsert.target);
            expression(upsert.targetWhere);
            assignments(upsert.set);
            expression(upsert.where);
        }
        resultColumns(s.returning);
    }

    void statement(UpdateStatement &s)
    {
        with(s.with);
        assignments(s.set);
        if (s.from)
            joinClause(*s.from);
        expression(s.where);
        resultColumns(s.returning);
    }

    void statement(DeleteStatement &s)
    {
        with(s.with);
        expression(s.where);
        resultColumns(s.returning);
    }

    void statement(CreateTableStatement &s)
    {
        for (auto &column : s.columns) {
            for (auto &constraint : column.constraints)
                expression(constraint.expression);
        }
        // Table constraints follow all the columns. Key columns are walked as expressions, while
        // foreign key column names are plain strings and are passed over.
        for (auto &constraint : s.constraints) {
            indexedColumns(constraint.columns);
            expression(constraint.check);
        }
    }

    void statement(BeginStatement &) {}
    void statement(CommitStatement &) {}

private:
    const ExpressionVisitor &m_visit;
};

} // namespace

void forEachExpression(Statement &statement, const ExpressionVisitor &visit)
{
    Walker walker(visit);
    std::visit([&walker](auto &node) { walker.statement(node); }, statement.node);
}

void forEachExpression(SelectStatement &select, const ExpressionVisitor &visit)
{
    Walker(visit).select(select);
}

void forEachExpression(Expression &expression, const ExpressionVisitor &visit)
{
    Walker(visit).expression(expression);
}

} // namespace orvane::sql
