#pragma once

// The benchmark's peer connection: SQLCipher's C API on the main thread, keyed and configured as
// the app configures its own connection (the same pragmas, page cache included), with statements
// prepared once and reused, as a program written straight against SQLite would do it.

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace orvane::bench {

/// A failure of the peer connection; the benchmark stops on it.
class RawDbError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// One prepared statement, reset after each use.
class RawStatement
{
public:
    RawStatement(sqlite3 *db, const std::string &sql);
    ~RawStatement();
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    void bindText(int index, const QByteArray &utf8);
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindNull(int index);
    /// Steps once; true while a row is available.
    bool step();
    /// Resets the statement and clears its bindings for the next use.
    void reset();
    sqlite3_stmt *handle() const { return m_stmt; }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

class RawDb
{
public:
    /// Opens `path` with `key` as a text passphrase, WAL journal and NORMAL synchronous mode.
    RawDb(const QString &path, const QString &key);
    ~RawDb();
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    /// Runs statements without arguments.
    void exec(const std::string &sql);
    /// The statement for `sql`, prepared on first use.
    RawStatement &statement(const std::string &sql);
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3 *m_db = nullptr;
    std::map<std::string, std::unique_ptr<RawStatement>> m_statements;
};

/// One column value taken out of a row: null, an integer, a double or the bytes of a text (blobs
/// too).
using RawValue = std::variant<std::monostate, qint64, double, std::string>;
/// One row, its values in column order.
using RawRow = std::vector<RawValue>;

/// The current row of `statement` with every value copied out, as a program that hands the rows
/// on keeps them.
RawRow readRow(sqlite3_stmt *statement);

} // namespace orvane::bench
