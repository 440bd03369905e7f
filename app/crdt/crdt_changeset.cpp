/*
 * Keeps tables in a vector searched by name from the front, which preserves their order, and
 * builds such a changeset from decoded JSON. parseCrdtChangeset() checks the shape from the
 * outside in: the object, each table's list, each row, each column. A mismatch throws, so the
 * caller gets a whole changeset or none. Clock texts become Hlc values on the way, the type
 * Crdt::validateChangeset() insists on.
 */
#include "crdt/crdt_changeset.h"

#include "crdt/crdt_exceptions.h"
#include "crdt/hlc.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

QStringList CrdtChangeset::tableNames() const
{
    QStringList names;
    names.reserve(qsizetype(m_tables.size()));
    for (const auto &table : m_tables)
        names.append(table.first);
    return names;
}

bool CrdtChangeset::contains(const QString &table) const
{
    for (const auto &entry : m_tables) {
        if (entry.first == table)
            return true;
    }
    return false;
}

SqlRows CrdtChangeset::records(const QString &table) const
{
    for (const auto &entry : m_tables) {
        if (entry.first == table)
            return entry.second;
    }
    // An absent table and one with an empty list look alike here; contains() tells them apart.
    return {};
}

void CrdtChangeset::insert(const QString &table, SqlRows records)
{
    for (auto &entry : m_tables) {
        if (entry.first == table) {
            // Replaces the list rather than extending it: a second insert for a table drops the
            // first records but keeps the table's position.
            entry.second = std::move(records);
            return;
        }
    }
    m_tables.emplace_back(table, std::move(records));
}

qsizetype CrdtChangeset::recordCount() const
{
    qsizetype count = 0;
    for (const auto &entry : m_tables)
        count += entry.second.size();
    return count;
}

namespace {

QString jsonKind(const Json &value)
{
    return QString::fromUtf8(value.type_name());
}

QVariant columnValue(const Json &value, const QString &table, const QString &column)
{
    switch (value.type()) {
    case Json::value_t::null:
        // JSON null becomes an invalid QVariant.
        return {};
    case Json::value_t::boolean:
        return qint64(value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
        return qint64(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        // 9223372036854775807 still fits a qint64. Anything larger becomes a double, which keeps
        // the magnitude but not every digit: 9223372036854775809 turns into 9223372036854775808.
        if (number <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(number);
        return double(number);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    default:
        throw ChangesetFormatException(u"Column %1 of a %2 record holds %3, not a value"_s
                                           .arg(column, table, jsonKind(value)));
    }
}

} // namespace

CrdtChangeset parseCrdtChangeset(const Json &json)
{
    if (!json.is_object())
        throw ChangesetFormatException(
            u"A changeset is an object of tables, not %1"_s.arg(jsonKind(json)));
    CrdtChangeset changeset;
    for (const auto &[tableKey, rows] : json.items()) {
        const QString table = QString::fromStdString(tableKey);
        if (!rows.is_array())
            throw ChangesetFormatException(
                u"Table %1 holds %2, not a list of rows"_s.arg(table, jsonKind(rows)));
        SqlRows records;
        records.reserve(qsizetype(rows.size()));
        for (const auto &row : rows) {
            if (!row.is_object())
                throw ChangesetFormatException(
                    u"A row of %1 is %2, not an object"_s.arg(table, jsonKind(row)));
            SqlRow record;
            for (const auto &[key, value] : row.items()) {
                const QString column = QString::fromStdString(key);
                // Matches this exact name only; other columns keep their text. A row without the
                // column passes here and is refused later by validateChangeset().
                if (column == u"hlc") {
                    if (!value.is_string())
                        throw ChangesetFormatException(
                            u"The hlc of a %1 record is %2, not text"_s.arg(table, jsonKind(value)));
                    // Hlc::parse() throws HlcFormatException, not ChangesetFormatException, for
                    // unreadable text; both derive from CrdtException.
                    record.set(column,
                               QVariant::fromValue(Hlc::parse(QString::fromStdString(value.get<std::string>()))));
                } else {
                    record.set(column, columnValue(value, table, column));
                }
            }
            records.append(std::move(record));
        }
        // Runs for a table without rows too, so contains() is true for it.
        changeset.insert(table, std::move(records));
    }
    return changeset;
}

} // namespace orvane
