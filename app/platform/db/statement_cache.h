#pragma once

// Prepared statements of one connection, kept by their SQL text so that a statement the app sends
// again runs without being parsed and planned again. Bounded: when it is full, the statement used
// least recently is finalized. A statement that changes the schema (CREATE, DROP, ALTER: the
// upgrade path) empties it, so that no kept statement outlives the schema it was planned for.
// Used only on the database worker thread, by SqliteConnection.
//
//   if (SqliteStatement *statement = cache.find(sql)) … reuse it, then statement->reset();
//   else … prepare, run, and cache.insert(sql, std::move(prepared)) once it ran well.

#include "platform/db/sqlite_statement.h"

#include <QCache>
#include <QString>

#include <memory>

namespace orvane {

class StatementCache
{
public:
    /// How many statements a connection keeps.
    static constexpr qsizetype kCapacity = 128;

    explicit StatementCache(qsizetype capacity = kCapacity)
        : m_statements(capacity)
    {
    }

    /// The statement prepared for exactly `sql`, now the most recently used; null when there is
    /// none. It is reset and unbound, ready to bind.
    SqliteStatement *find(const QString &sql) { return m_statements.object(sql); }
    /// Keeps `statement`, prepared from `sql` and reset, possibly finalizing the least recently
    /// used one.
    void insert(const QString &sql, std::unique_ptr<SqliteStatement> statement)
    {
        m_statements.insert(sql, statement.release());
    }
    /// Finalizes and forgets the statement of `sql` (one that failed), so that the next call
    /// prepares it afresh.
    void drop(const QString &sql) { m_statements.remove(sql); }
    /// Finalizes every statement: before the handle closes, and after the schema changed.
    void clear() { m_statements.clear(); }
    qsizetype size() const { return m_statements.size(); }

    /// Whether a text may be kept: PRAGMA statements are not (they run rarely, and the key pragma
    /// carries the key), nor are statements that change the schema.
    static bool isCacheable(const QString &sql);
    /// Whether the statement `sql` changes the schema: its first keyword is CREATE, DROP or ALTER.
    static bool changesSchema(QStringView sql);

private:
    QCache<QString, SqliteStatement> m_statements;
};

} // namespace orvane
