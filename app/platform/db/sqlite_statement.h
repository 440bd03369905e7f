#pragma once

// One prepared SQLite statement, finalized when it goes out of scope. Used only on the database
// worker thread, by SqliteConnection.

#include "platform/db/sql_exception.h"
#include "platform/db/sql_row.h"

#include <QStringList>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

/// The connection's current error as an exception: extended result code and sqlite3_errmsg.
SqlException lastSqliteError(sqlite3 *db);

class SqliteStatement
{
public:
    /// Prepares the first statement found between `cursor` and `end` and moves `cursor` past it.
    /// When only whitespace or comments remain the object holds no statement (isEmpty()).
    /// `persistent` tells SQLite the statement will be kept and reused. Throws SqlException when
    /// SQLite rejects the text.
    SqliteStatement(sqlite3 *db, const char *&cursor, const char *end, bool persistent = false);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    /// Whether the text held no statement.
    bool isEmpty() const { return m_stmt == nullptr; }

    /// Binds `args` to the placeholders by position. Throws SqlException (SQLITE_RANGE) when the
    /// count differs from the statement's, and (SQLITE_MISMATCH) for a value type SQLite cannot
    /// store: an unbound placeholder would silently read as NULL.
    void bind(const QVariantList &args);

    /// Advances; true while a row is available. Throws SqlException on failure.
    bool step();

    /// The current row, columns in the statement's order.
    SqlRow row();

    /// Makes the statement ready to run again: resets it and clears its bindings.
    void reset();

    /// The statement's own text, as SQLite holds it.
    QString sql() const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QStringList m_columns;
    bool m_distinctColumns = true;
};

} // namespace orvane
