#pragma once

// The unit in which replicated rows leave one database and enter another: for each replicated
// table, in order, a list of whole rows. A record keeps its columns in order; its "hlc" is the
// clock's text in a changeset the store produced and an Hlc value (in the QVariant) in one that
// is about to be merged.

#include "platform/db/sql_row.h"
#include "platform/text/json.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace orvane {

class CrdtChangeset
{
public:
    using Table = std::pair<QString, SqlRows>;

    /// The table names, in order.
    QStringList tableNames() const;
    /// Whether the changeset has a list for `table`.
    bool contains(const QString &table) const;
    /// The records of `table`; an empty list when it has none.
    SqlRows records(const QString &table) const;
    /// Sets the records of `table`, in place when it is there, else appended at the end.
    void insert(const QString &table, SqlRows records);
    /// The tables with their records, in order.
    const std::vector<Table> &tables() const { return m_tables; }
    /// The tables with their records, for changing records in place.
    std::vector<Table> &tables() { return m_tables; }
    /// The sum of the lengths of all table lists.
    qsizetype recordCount() const;

    bool operator==(const CrdtChangeset &other) const = default;

private:
    std::vector<Table> m_tables;
};

/// The changeset of a decoded JSON object of tables to lists of row objects. Each row keeps its
/// keys in order, and its "hlc" text becomes an Hlc value. Throws ChangesetFormatException for a
/// table that is not a list, a row that is not an object, an "hlc" that is not text or a column
/// value that is not null, a number, a boolean or text; HlcFormatException for an unreadable
/// clock text.
CrdtChangeset parseCrdtChangeset(const Json &json);

} // namespace orvane
