/*
 * Ties SQLite connections, prepared statements and write transactions to C++ scopes and turns
 * failing result codes into StoreError. A statement is prepared, gets its parameters through
 * chained binds and is then stepped; its columns are readable only after a step() that returned
 * true, and until the next one. Statements and transactions refer to the connection without owning
 * it, so the SqliteDatabase has to outlive their use.
 */
#include "sqlite_database.h"

#include "service_error.h"

#include <sqlite3.h>

#include <string>

namespace orvane::server {

namespace {
[[noreturn]] void fail(sqlite3 *db, const std::string &what)
{
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}
} // namespace

SqliteStatement::SqliteStatement(sqlite3 *db, std::string_view sql)
    : m_db(db)
{
    // On failure SQLite leaves m_stmt null, so nothing leaks although a throwing constructor skips
    // the destructor. Only the first statement in `sql` is compiled.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail(db, "prepare");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

SqliteStatement &SqliteStatement::bind(int index, int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the viewed string may be
    // gone before step().
    if (sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bindBlob(int index, std::string_view value)
{
    if (sqlite3_bind_blob64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_db, "bind");
    return *this;
}

SqliteStatement &SqliteStatement::bindOptional(int index, const std::optional<std::string> &value)
{
    if (!value) {
        if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
            fail(m_db, "bind");
        return *this;
    }
    return bind(index, std::string_view(*value));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, "step");
}

void SqliteStatement::run()
{
    while (step()) { }
}

int64_t SqliteStatement::intColumn(int index) const
{
    return sqlite3_column_int64(m_stmt, index);
}

std::string SqliteStatement::textColumn(int index) const
{
    // Fetched as a blob so that embedded zero bytes survive, and before the size, because fetching
    // may convert the value and change its length. A zero-length blob comes back as a null
    // pointer.
    const void *data = sqlite3_column_blob(m_stmt, index);
    const int size = sqlite3_column_bytes(m_stmt, index);
    if (!data || size <= 0)
        return {};
    return std::string(static_cast<const char *>(data), static_cast<std::size_t>(size));
}

bool SqliteStatement::isNull(int index) const
{
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

SqliteDatabase::SqliteDatabase(const std::filesystem::path &file)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        // A failed open can still leave a handle that must be closed; the message is copied first
        // because closing frees it.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close_v2(m_db);
}

void SqliteDatabase::exec(std::string_view sql)
{
    char *error = nullptr;
    // The copy supplies the terminating zero that sqlite3_exec needs and a view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError("exec: " + message);
    }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql)
{
    return SqliteStatement(m_db, sql);
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_db);
}

int64_t SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

SqliteTransaction::SqliteTransaction(SqliteDatabase &db)
    : m_db(db)
{
    // Takes the write lock at once, so a transaction that reads first cannot fail later on
    // upgrading its lock.
    m_db.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    if (!m_done) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const StoreError &) {
            // The connection already rolled back (for example after a full disk); nothing is left to undo.
        }
    }
}

void SqliteTransaction::commit()
{
    m_db.exec("COMMIT");
    // Reached only when COMMIT succeeded; if it throws, the destructor still tries to roll back.
    m_done = true;
}

} // namespace orvane::server
