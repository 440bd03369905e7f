#pragma once

// The synchronous SQLCipher connection behind DbConnection. Every method runs on the database
// worker thread; DbConnection is the only caller.

#include "platform/db/db_batch.h"
#include "platform/db/db_executor.h"
#include "platform/db/sql_row.h"
#include "platform/db/statement_cache.h"

#include <QString>
#include <QVariantList>

struct sqlite3;

namespace orvane {

class SqliteConnection
{
public:
    SqliteConnection() = default;
    /// Closes the handle if it is open.
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    /// Opens (and creates) the file at `path` and keeps SQLCipher's log off stderr. Throws
    /// SqlException when SQLite cannot open it, or SQLITE_MISUSE when already open.
    void open(const QString &path);
    /// Closes the handle; an open transaction is rolled back by SQLite. Does nothing when closed.
    void close() noexcept;
    bool isOpen() const { return m_db != nullptr; }

    /// Runs one statement and returns its rows. A text with a second statement is refused
    /// (SQLITE_MISUSE) before anything runs.
    SqlRows query(const QString &sql, const QVariantList &args);
    /// Runs every statement of `sql` in order. With arguments the text must hold exactly one
    /// statement; a second one is refused (SQLITE_MISUSE) before anything runs.
    ExecResult execute(const QString &sql, const QVariantList &args = {});
    /// Runs exactly one statement; a text that holds another one (or a tail SQLite cannot
    /// prepare) is refused (SQLITE_MISUSE) before anything runs.
    ExecResult executeOne(const QString &sql, const QVariantList &args = {});
    /// Runs the statements in order in one transaction: all of them or, on the first failure,
    /// none (rolled back, the failure rethrown).
    void executeBatch(const QList<DbBatch::Statement> &statements);
    /// Inside an open transaction: runs the statements (one statement per text) in order in the
    /// savepoint `savepoint`, released when all ran; on the first failure rolled back to and
    /// released, and the failure rethrown.
    void executeInSavepoint(const QList<DbBatch::Statement> &statements, const QString &savepoint);

    /// Runs `rollbackSql` when a transaction is still open; failures are swallowed, because this
    /// runs while another failure is already on its way to the caller.
    void rollbackQuietly(const QString &rollbackSql) noexcept;

    /// How many prepared statements are kept.
    qsizetype cachedStatementCount() const { return m_cache.size(); }

private:
    sqlite3 *handle() const;
    ExecResult run(const QString &sql, const QVariantList &args, bool oneStatement);
    SqlRows queryKept(SqliteStatement &statement, const QString &sql, const QVariantList &args);
    ExecResult runKept(SqliteStatement &statement, const QString &sql, const QVariantList &args);

    sqlite3 *m_db = nullptr;
    // Texts of one statement each (PRAGMA and schema changes aside) keep their prepared statement
    // after running well; a kept statement that fails is finalized and dropped, and a statement
    // that changes the schema drops them all.
    StatementCache m_cache;
};

} // namespace orvane
