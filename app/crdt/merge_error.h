#pragma once

#include "crdt/crdt_exceptions.h"
#include "platform/db/sql_row.h"

#include <QStringList>

#include <exception>

namespace orvane {

/// A record of an incoming changeset whose clock could not be merged: the error the merge raised,
/// the table and the record. The text is the error's text, "\n", the table, ": " and the record
/// named by its key columns and its clock, as "{key: value, …, hlc: clock}". The record's other
/// columns (a note's text among them) stay out of the text, which reaches the logs.
class MergeError : public CrdtException
{
public:
    /// Wraps the error in flight (`error`) whose text is `errorText`. `keyColumns` are the
    /// table's primary-key columns; without them the record is named by its "id".
    MergeError(std::exception_ptr error, const QString &errorText, QString table, SqlRow record,
               const QStringList &keyColumns = {});

    /// The error the clock merge raised.
    std::exception_ptr error() const { return m_error; }
    /// The table of the offending record.
    QString table() const { return m_table; }
    /// The offending record, whole.
    const SqlRow &record() const { return m_record; }

    /// The record as "{key: value, …, hlc: clock}": its key columns (or "id"), then its clock, in
    /// that order; null as "null", a value longer than 80 characters cut there with "…".
    static QString recordName(const SqlRow &record, const QStringList &keyColumns);

private:
    std::exception_ptr m_error;
    QString m_table;
    SqlRow m_record;
};

} // namespace orvane
