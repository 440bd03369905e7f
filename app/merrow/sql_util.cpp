/*
 * Parses SQL text into a syntax tree, changes the tree and writes it back as text. Placeholder
 * numbering walks the expressions once, and the text form wraps the tree form. Changeset narrowing
 * builds its conditions as tree nodes and joins them with the select's own WHERE before writing.
 */
#include "merrow/sql_util.h"

#include "platform/sql/sql_parser.h"
#include "platform/sql/sql_syntax_exception.h"
#include "platform/sql/sql_walker.h"
#include "platform/sql/sql_writer.h"

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace orvane::SqlUtil {

QString transformAutomaticExplicitSql(const QString &sql)
{
    try {
        sql::Statement statement = sql::parseStatement(sql);
        // With nothing to number, the caller's text goes back as it came, without a pass through
        // the writer.
        return transformAutomaticExplicit(statement) > 0 ? sql::writeSql(statement) : sql;
    } catch (const sql::SqlSyntaxException &) {
        return sql;
    }
}

qsizetype transformAutomaticExplicit(sql::Statement &statement)
{
    qsizetype position = 0;
    qsizetype numbered = 0;
    sql::forEachExpression(statement, [&](sql::Expression &expression) {
        auto *parameter = std::get_if<sql::BindParameter>(&expression.node);
        if (!parameter)
            return;
        // Numbered placeholders advance the count too: in "a = ?1 AND b = ?" the bare one becomes
        // ?2.
        ++position;
        if (parameter->isBare()) {
            parameter->text = u'?' + QString::number(position);
            ++numbered;
        }
    });
    return numbered;
}

namespace {

sql::ExpressionPtr textCondition(const QString &column, sql::BinaryOp op, const QString &value)
{
    return sql::Expression::make(sql::BinaryExpression{
        op, sql::Expression::make(sql::ColumnRef{.column = column}),
        sql::Expression::make(sql::Literal{sql::Literal::Kind::String, value})});
}

} // namespace

QString addChangesetClauses(const QString &select, const std::optional<Hlc> &modifiedAfter,
                            const std::optional<QString> &onlyNodeId)
{
    sql::Statement statement = sql::parseStatement(select);
    auto *query = std::get_if<sql::SelectStatement>(&statement.node);
    // The conditions go on the core's WHERE, which in a compound select would narrow the first
    // part alone.
    if (!query || query->core.isValues || !query->compounds.empty())
        throw std::invalid_argument("addChangesetClauses needs one plain SELECT");

    std::vector<sql::ExpressionPtr> conditions;
    if (onlyNodeId)
        conditions.push_back(textCondition(u"node_id"_s, sql::BinaryOp::Equal, *onlyNodeId));
    if (modifiedAfter)
        conditions.push_back(textCondition(u"modified"_s, sql::BinaryOp::Greater, modifiedAfter->toString()));
    if (query->core.where)
        conditions.push_back(std::move(query->core.where));

    sql::ExpressionPtr where;
    // Both filters and an own WHERE give (node_id AND modified) AND own; with none of the three,
    // the pointer stays null and the select has no WHERE.
    for (auto &condition : conditions) {
        where = where ? sql::Expression::make(sql::BinaryExpression{sql::BinaryOp::And, std::move(where), std::move(condition)})
                      : std::move(condition);
    }
    query->core.where = std::move(where);
    return sql::writeSql(statement);
}

} // namespace orvane::SqlUtil
