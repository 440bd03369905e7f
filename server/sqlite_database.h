#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane::server {

/// One prepared statement; finalised when it goes out of scope.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    /// Binds an integer to the 1-based parameter `index`.
    SqliteStatement &bind(int index, int64_t value);
    /// Binds text.
    SqliteStatement &bind(int index, std::string_view value);
    /// Binds raw bytes.
    SqliteStatement &bindBlob(int index, std::string_view value);
    /// Binds text, or NULL for nothing.
    SqliteStatement &bindOptional(int index, const std::optional<std::string> &value);

    /// Runs one step; true when a row is ready to read.
    bool step();
    /// Runs the statement to its end (for writes).
    void run();

    /// Integer column of the current row.
    int64_t intColumn(int index) const;
    /// Text (or blob) column of the current row; empty for NULL.
    std::string textColumn(int index) const;
    /// Whether the column of the current row is NULL.
    bool isNull(int index) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

/// One SQLite connection (plain SQLite; never the app's SQLCipher).
class SqliteDatabase
{
public:
    /// Opens or creates the database file.
    explicit SqliteDatabase(const std::filesystem::path &file);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    /// Runs statements without parameters.
    void exec(std::string_view sql);
    /// Prepares a statement.
    SqliteStatement prepare(std::string_view sql);
    /// Rows changed by the last write.
    int changes() const;
    /// Row id of the last insert.
    int64_t lastInsertRowId() const;

private:
    sqlite3 *m_db = nullptr;
};

/// BEGIN IMMEDIATE … COMMIT; rolled back when left without commit().
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDatabase &db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    /// Makes the transaction's writes durable.
    void commit();

private:
    SqliteDatabase &m_db;
    bool m_done = false;
};

} // namespace orvane::server
