#include "platform/db/sqlite_connection.h"

#include "platform/db/sql_exception.h"
#include "platform/db/sqlite_api.h"
#include "platform/db/sqlite_statement.h"

#include <QFile>

#include <memory>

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

// Whether only white space and semicolons follow `cursor`: the text held one statement.
bool onlySeparatorsLeft(const char *cursor, const char *end)
{
    for (; cursor < end; ++cursor) {
        const char c = *cursor;
        if (c != ';' && c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

// Steps `statement` to its end; the rows it changed itself. sqlite3_changes keeps the count of the
// last INSERT, UPDATE or DELETE across other statements; the total only moves when this statement
// changed rows.
qint64 runToEnd(sqlite3 *db, SqliteStatement &statement)
{
    const auto totalBefore = sqlite().total_changes64(db);
    while (statement.step()) {
    }
    return sqlite().total_changes64(db) != totalBefore ? sqlite().changes64(db) : 0;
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
    const int rc = sqlite().open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        auto error = db ? lastSqliteError(db) : SqlException(rc, QString::fromUtf8(sqlite().errstr(rc)));
        sqlite().close_v2(db);
        throw error;
    }
    sqlite().extended_result_codes(db, 1);
    m_db = db;
    try {
        // SQLite's legacy reading takes "name" for the string 'name' when no column has that
        // name, so a misspelt or rewritten name would quietly become text. A double-quoted name
        // is a name only.
        for (const int option : {SQLITE_DBCONFIG_DQS_DML, SQLITE_DBCONFIG_DQS_DDL}) {
            if (sqlite().db_config(db, option, 0, static_cast<int *>(nullptr)) != SQLITE_OK)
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
    m_cache.clear();
    // Every statement is finalized by its owner, so this closes at once; _v2 still guarantees the
    // handle is released should one ever be left behind.
    sqlite().close_v2(m_db);
    m_db = nullptr;
}

SqlRows SqliteConnection::query(const QString &sql, const QVariantList &args)
{
    auto *db = handle();
    if (SqliteStatement *kept = m_cache.find(sql))
        return queryKept(*kept, sql, args);
    const auto utf8 = sql.toUtf8();
    const char *cursor = utf8.constData();
    const char *end = cursor + utf8.size();
    const bool cacheable = StatementCache::isCacheable(sql);
    auto statement = std::make_unique<SqliteStatement>(db, cursor, end, cacheable);
    if (statement->isEmpty())
        throw misuse(QStringLiteral("The statement text is empty."));
    const bool single = onlySeparatorsLeft(cursor, end);
    if (!single)
        refuseSecondStatement(db, cursor, end, QStringLiteral("A query takes one statement."));
    statement->bind(args);
    SqlRows rows;
    while (statement->step())
        rows.append(statement->row());
    if (single && cacheable) {
        statement->reset();
        m_cache.insert(sql, std::move(statement));
    } else if (StatementCache::changesSchema(sql)) {
        m_cache.clear();
    }
    return rows;
}

SqlRows SqliteConnection::queryKept(SqliteStatement &statement, const QString &sql, const QVariantList &args)
{
    try {
        statement.bind(args);
        SqlRows rows;
        while (statement.step())
            rows.append(statement.row());
        statement.reset();
        return rows;
    } catch (...) {
        m_cache.drop(sql);
        throw;
    }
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
    if (SqliteStatement *kept = m_cache.find(sql))
        return runKept(*kept, sql, args);
    const auto utf8 = sql.toUtf8();
    const char *cursor = utf8.constData();
    const char *end = cursor + utf8.size();
    const bool cacheable = StatementCache::isCacheable(sql);
    auto first = std::make_unique<SqliteStatement>(db, cursor, end, cacheable);
    if (first->isEmpty())
        throw misuse(QStringLiteral("The statement text is empty."));
    const bool single = onlySeparatorsLeft(cursor, end);
    if (oneStatement && !single)
        refuseSecondStatement(db, cursor, end,
                              args.isEmpty() ? QStringLiteral("The statement text must hold one statement.")
                                             : QStringLiteral("A statement text with arguments must hold one statement."));
    first->bind(args);
    ExecResult result;
    result.changes = runToEnd(db, *first);
    bool schemaChanged = StatementCache::changesSchema(sql);
    if (single && cacheable) {
        first->reset();
        m_cache.insert(sql, std::move(first));
    } else {
        first.reset();
    }
    // The rest of a script, each statement prepared after the previous one ran.
    while (!oneStatement) {
        SqliteStatement statement(db, cursor, end);
        if (statement.isEmpty())
            break;
        statement.bind(QVariantList());
        result.changes += runToEnd(db, statement);
        schemaChanged = schemaChanged || StatementCache::changesSchema(statement.sql());
    }
    if (schemaChanged)
        m_cache.clear();
    result.lastInsertRowId = sqlite().last_insert_rowid(db);
    return result;
}

ExecResult SqliteConnection::runKept(SqliteStatement &statement, const QString &sql, const QVariantList &args)
{
    ExecResult result;
    try {
        statement.bind(args);
        result.changes = runToEnd(m_db, statement);
        statement.reset();
    } catch (...) {
        m_cache.drop(sql);
        throw;
    }
    result.lastInsertRowId = sqlite().last_insert_rowid(m_db);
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

void SqliteConnection::executeInSavepoint(const QList<DbBatch::Statement> &statements, const QString &savepoint)
{
    if (statements.isEmpty())
        return;
    execute(QStringLiteral("SAVEPOINT ") + savepoint);
    try {
        for (const auto &statement : statements)
            executeOne(statement.sql, statement.args);
        execute(QStringLiteral("RELEASE ") + savepoint);
    } catch (...) {
        rollbackQuietly(QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(savepoint));
        throw;
    }
}

void SqliteConnection::rollbackQuietly(const QString &rollbackSql) noexcept
{
    // SQLite already ends the transaction itself after some failures (a full disk, for one);
    // rolling back again would only fail.
    if (!m_db || sqlite().get_autocommit(m_db))
        return;
    try {
        execute(rollbackSql);
    } catch (...) {
    }
}

} // namespace orvane
