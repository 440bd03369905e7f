/*
 * Edits parsed statements so that local writes carry clock values. Placeholders are numbered from
 * just after the caller's arguments in the order hlc, node_id, modified, with the tombstone flag
 * ahead of them for a delete; whoever binds the values must append them in that same order.
 * Because the numbers are explicit, one bound value serves every row, select part and upsert that
 * mentions it.
 */
#include "merrow/clock_stamping.h"

#include "merrow/merrow_exceptions.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane::ClockStamping {

namespace {

sql::ExpressionPtr placeholder(qsizetype number)
{
    return sql::Expression::make(sql::BindParameter{u'?' + QString::number(number)});
}

sql::Assignment assign(const QString &column, qsizetype number)
{
    return sql::Assignment{{column}, false, placeholder(number)};
}

void appendClockAssignments(std::vector<sql::Assignment> &set, qsizetype first)
{
    set.push_back(assign(u"hlc"_s, first));
    set.push_back(assign(u"node_id"_s, first + 1));
    set.push_back(assign(u"modified"_s, first + 2));
}

void appendClockValues(sql::ExpressionList &values, qsizetype first)
{
    for (qsizetype i = 0; i < 3; ++i)
        values.push_back(placeholder(first + i));
}

// A VALUES core keeps its data in rows, so each row grows by three values; a SELECT core gets
// three more result columns instead.
void stampSelectCore(sql::SelectCore &core, qsizetype first)
{
    if (core.isValues) {
        for (auto &row : core.rows)
            appendClockValues(row, first);
        return;
    }
    for (qsizetype i = 0; i < 3; ++i)
        core.columns.push_back(sql::ResultColumn{sql::ResultColumn::Kind::Expression, {}, placeholder(first + i), {}});
}

sql::ColumnDefinition column(const QString &name, const QString &type, sql::ColumnConstraint constraint)
{
    sql::ColumnDefinition definition{name, type, {}};
    definition.constraints.push_back(std::move(constraint));
    return definition;
}

} // namespace

// Inserts never set is_deleted, so it needs its default of 0. The other three have no default, so
// an insert that bypasses stampInsert() and omits them breaks NOT NULL.
void addClockColumns(sql::CreateTableStatement &create)
{
    sql::ColumnConstraint defaultZero;
    defaultZero.kind = sql::ColumnConstraint::Kind::Default;
    defaultZero.expression = sql::Expression::make(sql::Literal{sql::Literal::Kind::Number, u"0"_s});
    const auto notNull = [] {
        sql::ColumnConstraint constraint;
        constraint.kind = sql::ColumnConstraint::Kind::NotNull;
        return constraint;
    };
    create.columns.push_back(column(u"is_deleted"_s, u"INTEGER"_s, std::move(defaultZero)));
    create.columns.push_back(column(u"hlc"_s, u"TEXT"_s, notNull()));
    create.columns.push_back(column(u"node_id"_s, u"TEXT"_s, notNull()));
    create.columns.push_back(column(u"modified"_s, u"TEXT"_s, notNull()));
}

void stampInsert(sql::InsertStatement &insert, qsizetype argumentCount)
{
    // A missing source stands for DEFAULT VALUES, which has no row or select to extend.
    if (!insert.source)
        throw UnimplementedFeatureException(
            u"Unsupported data source: DEFAULT VALUES, please file an issue in the merrow project."_s);
    insert.columns.append({u"hlc"_s, u"node_id"_s, u"modified"_s});
    // With two caller arguments `first` is 3, so the stamps are ?3, ?4 and ?5.
    const qsizetype first = argumentCount + 1;
    // Every row and every part of a compound select: each must yield the same column count.
    stampSelectCore(insert.source->core, first);
    for (auto &part : insert.source->compounds)
        stampSelectCore(part.core, first);
    // Every DO UPDATE, not only the first: an unstamped update would never replicate.
    for (auto &upsert : insert.upserts) {
        if (!upsert.doNothing)
            appendClockAssignments(upsert.set, first);
    }
}

void stampUpdate(sql::UpdateStatement &update, qsizetype argumentCount)
{
    appendClockAssignments(update.set, argumentCount + 1);
}

// Moves the clauses out of `del`, which must not be used afterwards. With one argument, DELETE
// FROM t WHERE id = ?1 becomes UPDATE t SET is_deleted = ?2, hlc = ?3, node_id = ?4, modified = ?5
// WHERE id = ?1. The caller's numbers stay valid because the new ones start after them.
sql::UpdateStatement deleteAsTombstone(sql::DeleteStatement &&del, qsizetype argumentCount)
{
    sql::UpdateStatement update;
    update.with = std::move(del.with);
    update.table = std::move(del.table);
    update.set.push_back(assign(u"is_deleted"_s, argumentCount + 1));
    appendClockAssignments(update.set, argumentCount + 2);
    update.where = std::move(del.where);
    update.returning = std::move(del.returning);
    return update;
}

} // namespace orvane::ClockStamping
