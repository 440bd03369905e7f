#include "raw_db.h"

#include "core/data/orvane_database.h"

#include <QFile>

#include <memory>

namespace orvane::bench {

namespace {

// The message is read from the connection, so this must run directly after the failing call,
// before another call on `db` replaces it.
void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw RawDbError(std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

RawStatement::RawStatement(sqlite3 *db, const std::string &sql)
    : m_db(db)
{
    // The persistent flag tells SQLite that the statement will be kept for long and used many
    // times.
    check(db, sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr),
          "prepare");
}

RawStatement::~RawStatement()
{
    sqlite3_finalize(m_stmt);
}

void RawStatement::bindText(int index, const QByteArray &utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so callers may pass
    // temporaries.
    check(m_db, sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), "bind");
}

void RawStatement::bindInt(int index, qint64 value)
{
    check(m_db, sqlite3_bind_int64(m_stmt, index, value), "bind");
}

void RawStatement::bindDouble(int index, double value)
{
    check(m_db, sqlite3_bind_double(m_stmt, index, value), "bind");
}

void RawStatement::bindNull(int index)
{
    check(m_db, sqlite3_bind_null(m_stmt, index), "bind");
}

bool RawStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw RawDbError(std::string("step: ") + sqlite3_errmsg(m_db));
}

void RawStatement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bound values, so they are cleared separately.
    sqlite3_clear_bindings(m_stmt);
}

RawDb::RawDb(const QString &path, const QString &key)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        // The text is copied before the close because it belongs to the connection. The handle is
        // null if SQLite could not allocate it.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        // The destructor does not run when a constructor throws, so the handle is closed here.
        sqlite3_close_v2(m_db);
        throw RawDbError("open: " + message);
    }
    exec("PRAGMA cipher_log = device");
    exec("PRAGMA cipher_log_level = NONE");
    QString quoted = key;
    // Doubles single quotes for the SQL literal: it's becomes 'it''s'.
    quoted.replace(u'\'', QStringLiteral("''"));
    exec("PRAGMA key = '" + quoted.toStdString() + "'");
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
    // A negative cache size is in KiB; a positive one would count pages.
    exec("PRAGMA cache_size = -" + std::to_string(OrvaneDatabase::kPageCacheKiB));
}

RawDb::~RawDb()
{
    // Statements are finalized before their connection is closed.
    m_statements.clear();
    sqlite3_close_v2(m_db);
}

void RawDb::exec(const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw RawDbError(message + " (" + sql.substr(0, 80) + ")");
    }
}

RawStatement &RawDb::statement(const std::string &sql)
{
    // A new entry starts as null and is filled on first use; if preparing throws, it stays null
    // and the next call tries again. Equal SQL text shares one statement, so a caller must reset
    // it before someone else uses it.
    auto &slot = m_statements[sql];
    if (!slot)
        slot = std::make_unique<RawStatement>(m_db, sql);
    return *slot;
}

RawRow readRow(sqlite3_stmt *statement)
{
    const int count = sqlite3_column_count(statement);
    RawRow row;
    row.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            row.emplace_back(qint64(sqlite3_column_int64(statement, i)));
            break;
        case SQLITE_FLOAT:
            row.emplace_back(sqlite3_column_double(statement, i));
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, i));
            // SQLite returns a null pointer for an empty blob, hence the fallback. Passing the
            // length keeps zero bytes inside the value.
            row.emplace_back(std::string(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(statement, i))));
            break;
        }
        default:
            row.emplace_back(std::monostate());
            break;
        }
    }
    return row;
}

} // namespace orvane::bench
