#pragma once

#include "crdt/crdt_exceptions.h"
#include "platform/db/sql_row.h"

#include <exception>

namespace orvane {

/// A record of an incoming changeset whose clock could not be merged: the error the merge raised,
/// the table and the record. The text is the error's text, "\n", the table, ": " and the record
/// as "{key: value, …}".
class MergeError : public CrdtException
{
public:
    /// Wraps the error in flight (`error`) whose text is `errorText`.
    MergeError(std::exception_ptr error, const QString &errorText, QString table, SqlRow record);

    /// The error the clock merge raised.
    std::exception_ptr error() const { return m_error; }
    /// The table of the offending record.
    QString table() const { return m_table; }
    /// The offending record.
    const SqlRow &record() const { return m_record; }

    /// A record written as "{key: value, key: value}"; null as "null", clock values as text.
    static QString recordText(const SqlRow &record);

private:
    std::exception_ptr m_error;
    QString m_table;
    SqlRow m_record;
};

} // namespace orvane
