#pragma once

// The replicated store of the note database: Merrow over the plain connection, with the list of
// replicated tables read from the schema.

#include "merrow/merrow.h"

#include <optional>

namespace orvane {

class DbConnection;

class CrdtDb final : public Merrow
{
public:
    /// A store whose statements run on `connection`, which must outlive it.
    explicit CrdtDb(DbConnection &connection);

    /// The plain connection under the store: statements sent there are not rewritten, stamped or
    /// announced (local tables, hard deletions, upkeep).
    DbConnection &connection() const { return m_connection; }

    /// The tables that have a `modified` column, in schema order. The first answer is kept and
    /// returned to every later call without querying again.
    QCoro::Task<QStringList> getTables() override;
    /// The primary-key columns of `table`, in the table's column order.
    QCoro::Task<QStringList> getTableKeys(QString table) override;

private:
    DbConnection &m_connection;
    std::optional<QStringList> m_tables;
};

} // namespace orvane
