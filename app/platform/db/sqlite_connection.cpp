#include "platform/db/sqlite_connection.h"

#include "platform/db/sql_exception.h"
#include "platform/db/sqlite_statement.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>

namespace orvane {

namespace {

SqlException misuse(const QString &message)
{
    return SqlException(SQLITE_MISUSE, message);
}

// Prepares what follows `cursor` only to learn whether it holds another statement. Preparing has
// no effect on the database, so nothing has run when this refuses the text. A tail that SQLite
// cannot even prepare is refused the same way: it is more than the one statement allowed.
void refuseSecondStatement(sqlite3 *db, const char *cursor, const char *end, const QString &message)
{
    while (cursor < end) {
        const char *before = cursor;
        bool another = false;
        try {
            SqliteStatement next(db, cursor, end);
            another = !next.isEmpty();
        } catch (const SqlException &) {
            another = true;
        }
        if (another)
            throw misuse(message);
        // Empty statements (";") are skipped; only whitespace and comments are left otherwise.
        if (cursor == before)
            break;
    }
}

} // namespace

SqliteConnection::~SqliteConnection()
{
    close();
}

sqlite3 *SqliteConnection::handle() const
{
    if (!m_db)
        throw misuse(QStringLiteral("The database is not open."));
    return m_db;
}

void SqliteConnection::open(const QString &path)
{
    if (m_db)
        throw misuse(QStringLiteral("The database is already open."));
    // SQLite would open an empty name as a private temporary database, and every write to it
    // would be lost on close.
    if (path.isEmpty())
        throw SqlException(SQLITE_CANTOPEN, QStringLiteral("No database file was given."));
    sqlite3 *db = nullptr;
    // No SQLITE_OPEN_URI: the path is a file name, never a URI with options.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        auto error = db ? lastSqliteError(db) : SqlException(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    m_db = db;
    try {
        // SQLite's legacy reading takes "name" for the string 'name' when no column has that
        // name, so a misspelt or rewritten name would quietly become text. A double-quoted name
        // is a name only.
        for (const int option : {SQLITE_DBCONFIG_DQS_DML, SQLITE_DBCONFIG_DQS_DDL}) {
            if (sqlite3_db_config(db, option, 0, static_cast<int *>(nullptr)) != SQLITE_OK)
                throw lastSqliteError(db);
        }
        // SQLCipher logs decryption failures (a wrong key) to stderr by default. Its "device"
        // target has no sink on Linux and outlives the defaults that SQLCipher installs when the
        // first key in the process is used; the level then keeps formatting off as well.
        execute(QStringLiteral("PRAGMA cipher_log = device"));
        execute(QStringLiteral("PRAGMA cipher_log_level = NONE"));
    } catch (...) {
        close();
        throw;
    }
}

void SqliteConnection::close() noexcept
{
    if (!m_db)
        return;
    // Every statement is finalized by its owner, so this closes at once; _v2 still guarantees the
    // handle is released should one ever be left behind.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

SqlRows SqliteConnection::query(const QString &sql, const QVariantList &args)
{
    auto *db = handle();
    const auto utf8 = sql.toUtf8();
    const char *cursor = utf8.constData();
    const char *end = cursor + utf8.size();
    SqliteStatement statement(db, cursor, end);
    if (statement.isEmpty())
        throw misuse(QStringLiteral("The statement text is empty."));
    refuseSecondStatement(db, cursor, end, QStringLiteral("A query takes one statement."));
    statement.bind(args);
    SqlRows rows;
    while (statement.step())
        rows.append(statement.row());
    return rows;
}

ExecResult SqliteConnection::execute(const QString &sql, const QVariantList &args)
{
    return run(sql, args, !args.isEmpty());
}

ExecResult SqliteConnection::executeOne(const QString &sql, const QVariantList &args)
{
    return run(sql, args, true);
}

ExecResult SqliteConnection::run(const QString &sql, const QVariantList &args, bool oneStatement)
{
    auto *db = handle();
    const auto utf8 = sql.toUtf8();
    const char *cursor = utf8.constData();
    const char *end = cursor + utf8.size();
    ExecResult result;
    bool first = true;
    while (true) {
        SqliteStatement statement(db, cursor, end);
        if (statement.isEmpty()) {
            if (first)
                throw misuse(QStringLiteral("The statement text is empty."));
            break;
        }
        if (first && oneStatement)
            refuseSecondStatement(db, cursor, end,
                                  args.isEmpty()
                                      ? QStringLiteral("The statement text must hold one statement.")
                                      : QStringLiteral("A statement text with arguments must hold one statement."));
        statement.bind(first ? args : QVariantList());
        first = false;
        // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE across other
        // statements; the total only moves when this statement changed rows.
        const auto totalBefore = sqlite3_total_changes64(db);
        while (statement.step()) {
        }
        if (sqlite3_total_changes64(db) != totalBefore)
            result.changes += sqlite3_changes64(db);
        if (oneStatement)
            break;
    }
    result.lastInsertRowId = sqlite3_last_insert_rowid(db);
    return result;
}

void SqliteConnection::executeBatch(const QList<DbBatch::Statement> &statements)
{
    if (statements.isEmpty())
        return;
    execute(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const auto &statement : statements)
            execute(statement.sql, statement.args);
        execute(QStringLiteral("COMMIT"));
    } catch (...) {
        rollbackQuietly(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void SqliteConnection::rollbackQuietly(const QString &rollbackSql) noexcept
{
    // SQLite already ends the transaction itself after some failures (a full disk, for one);
    // rolling back again would only fail.
    if (!m_db || sqlite3_get_autocommit(m_db))
        return;
    try {
        execute(rollbackSql);
    } catch (...) {
    }
}

} // namespace orvane
