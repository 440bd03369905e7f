/*
 * Wraps libpq so that statements run with bound parameters and failures surface as typed
 * exceptions. A caller fills a PostgresParams, exec() hands its parallel arrays to libpq and
 * returns a PostgresResult that owns the rows, and fail() turns an error's SQLSTATE into the
 * exception the pool bases its retries on. PostgresTransaction sends BEGIN, COMMIT and ROLLBACK
 * through the same exec(), so its connection must outlive it. checkPostgresUrl() stands apart and
 * opens no connection.
 */
#include "postgres_connection.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace orvane::server {

namespace {

/// libpq's texts end with a line break; a log line should not.
std::string trimmed(const char *text)
{
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool startsWith(const char *text, const char *prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void ignoreNotice(void *, const char *) { }

} // namespace

PostgresParams &PostgresParams::text(std::string_view value)
{
    // libpq reads a text parameter up to its first NUL and ignores the length, so "ab\0c" would
    // silently arrive as "ab".
    if (value.find('\0') != std::string_view::npos)
        throw StoreValueError("a text holds a NUL character");
    m_values.emplace_back(std::string(value));
    m_formats.push_back(0);
    return *this;
}

PostgresParams &PostgresParams::integer(int64_t value)
{
    m_values.emplace_back(std::to_string(value));
    m_formats.push_back(0);
    return *this;
}

PostgresParams &PostgresParams::bytes(std::string_view value)
{
    m_values.emplace_back(std::string(value));
    // Format 1 is binary: libpq then uses the length, so zero bytes survive. Each adder pushes to
    // both vectors, which keeps a value and its format at the same index.
    m_formats.push_back(1);
    return *this;
}

PostgresParams &PostgresParams::optionalText(const std::optional<std::string> &value)
{
    return value ? text(*value) : null();
}

// Pairs with PostgresResult::bytes(), which reads NULL back as an empty string.
PostgresParams &PostgresParams::bytesOrNull(std::string_view value)
{
    return value.empty() ? null() : bytes(value);
}

PostgresParams &PostgresParams::null()
{
    m_values.emplace_back(std::nullopt);
    m_formats.push_back(0);
    return *this;
}

// The pointers lead into m_values, so they hold only until the params change or die; a null
// pointer is how libpq takes NULL.
std::vector<const char *> PostgresParams::values() const
{
    std::vector<const char *> out;
    out.reserve(m_values.size());
    for (const auto &value : m_values)
        out.push_back(value ? value->c_str() : nullptr);
    return out;
}

std::vector<int> PostgresParams::lengths() const
{
    std::vector<int> out;
    out.reserve(m_values.size());
    for (const auto &value : m_values)
        out.push_back(value ? static_cast<int>(value->size()) : 0);
    return out;
}

PostgresResult::PostgresResult(pg_result *result)
    : m_result(result)
{
}

PostgresResult::~PostgresResult()
{
    PQclear(m_result);
}

PostgresResult::PostgresResult(PostgresResult &&other) noexcept
    : m_result(other.m_result)
{
    other.m_result = nullptr;
}

int PostgresResult::rows() const
{
    return PQntuples(m_result);
}

// PQcmdTuples() gives the count as digits, "3" after an UPDATE of three rows, and an empty string
// for statements without one, which leaves 0.
int64_t PostgresResult::affected() const
{
    const char *text = PQcmdTuples(m_result);
    int64_t count = 0;
    if (text && *text)
        std::from_chars(text, text + std::strlen(text), count);
    return count;
}

bool PostgresResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

std::string PostgresResult::text(int row, int column) const
{
    return std::string(PQgetvalue(m_result, row, column), static_cast<std::size_t>(PQgetlength(m_result, row, column)));
}

int64_t PostgresResult::integer(int row, int column) const
{
    const char *text = PQgetvalue(m_result, row, column);
    const int length = PQgetlength(m_result, row, column);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text, text + length, value);
    // The whole field must parse: "12.5" stops at the point and throws, and so does NULL, which
    // libpq shows as an empty string.
    if (ec != std::errc() || end != text + length)
        throw StoreError("a number column holds something else");
    return value;
}

std::string PostgresResult::bytes(int row, int column) const
{
    if (isNull(row, column))
        return {};
    std::size_t length = 0;
    unsigned char *raw
        = PQunescapeBytea(reinterpret_cast<const unsigned char *>(PQgetvalue(m_result, row, column)), &length);
    if (!raw)
        throw StoreError("cannot read a bytea column");
    std::string out(reinterpret_cast<const char *>(raw), length);
    PQfreemem(raw);
    return out;
}

PostgresConnection::PostgresConnection(const std::string &url)
{
    // Keywords before "dbname" are defaults that the URL's own settings override.
    const char *const keywords[]
        = {"connect_timeout", "application_name", "client_encoding", "dbname", nullptr};
    const char *const values[] = {"5", "orvane-account-service", "UTF8", url.c_str(), nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (!m_conn)
        throw StoreUnavailableError("cannot connect to PostgreSQL: out of memory");
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The reason is copied before PQfinish() frees it, and the connection is closed here
        // because the destructor does not run when the constructor throws.
        const std::string reason = trimmed(PQerrorMessage(m_conn));
        PQfinish(m_conn);
        m_conn = nullptr;
        throw StoreUnavailableError("cannot connect to PostgreSQL: " + reason);
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
}

PostgresConnection::~PostgresConnection()
{
    PQfinish(m_conn);
}

bool PostgresConnection::isBroken() const
{
    return PQstatus(m_conn) != CONNECTION_OK;
}

// Takes ownership of the result, which may be null, and always throws. The message is built before
// PQclear(), since the SQLSTATE text lives inside the result.
void PostgresConnection::fail(pg_result *result, const std::string &what)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // Only the primary message: the detail lines can quote the values of a row.
    std::string reason = result ? trimmed(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : std::string();
    if (reason.empty())
        reason = trimmed(PQerrorMessage(m_conn));
    const std::string message = what + ": " + reason + (state ? std::string(" (") + state + ")" : std::string());
    PQclear(result);
    // Connection exceptions, shutdowns and a server out of resources: another try may well succeed.
    if (isBroken() || startsWith(state, "08") || startsWith(state, "57P0") || startsWith(state, "53"))
        throw StoreUnavailableError(message);
    // Serialization failure and deadlock, the two states PostgresPool::run() starts again on the
    // same connection; class 22 below covers data exceptions, such as a number out of range.
    if (startsWith(state, "40001") || startsWith(state, "40P01"))
        throw PostgresConflictError(message);
    if (startsWith(state, "22"))
        throw StoreValueError(message);
    throw StoreError(message);
}

PostgresResult PostgresConnection::exec(std::string_view sql, const PostgresParams &params)
{
    const std::string text(sql);
    const auto values = params.values();
    const auto lengths = params.lengths();
    // Null types let the server infer each parameter's type; the last 0 asks for text results,
    // which PostgresResult's readers expect.
    pg_result *result = PQexecParams(m_conn, text.c_str(), params.count(), nullptr, values.data(), lengths.data(),
                                      params.formats().data(), 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result, "PostgreSQL");
    return PostgresResult(result);
}

// PQexec() accepts several statements in one string, stops at the first that fails, and returns
// just the last result.
void PostgresConnection::execScript(std::string_view sql)
{
    const std::string text(sql);
    pg_result *result = PQexec(m_conn, text.c_str());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result, "PostgreSQL");
    PQclear(result);
}

PostgresTransaction::PostgresTransaction(PostgresConnection &connection)
    : m_connection(connection)
{
    m_connection.exec("BEGIN");
}

PostgresTransaction::~PostgresTransaction()
{
    // Without the rollback, a connection handed back to the pool would carry an open transaction
    // into the next borrower's work.
    if (m_done || m_connection.isBroken())
        return;
    try {
        m_connection.exec("ROLLBACK");
    } catch (const StoreError &) {
        // The connection is gone or already out of the transaction: the server rolls back on its own.
    }
}

void PostgresTransaction::commit()
{
    // Set before COMMIT and left set when it throws, so transact() can tell run() that the outcome
    // is in doubt and the work must not run again after a lost connection.
    m_committing = true;
    m_connection.exec("COMMIT");
    m_done = true;
    m_committing = false;
}

void checkPostgresUrl(const std::string &url)
{
    if (url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0)
        throw StartupError("--database needs a postgresql:// URL");
    char *error = nullptr;
    // Fills in only what the URL itself spells out, so a password from the environment does not
    // count, but one given as a query parameter does.
    PQconninfoOption *options = PQconninfoParse(url.c_str(), &error);
    PQfreemem(error);
    if (!options)
        throw StartupError("--database is not a valid postgresql:// URL");
    bool hasPassword = false;
    for (const PQconninfoOption *option = options; option->keyword; ++option) {
        if (std::strcmp(option->keyword, "password") == 0 && option->val && *option->val)
            hasPassword = true;
    }
    PQconninfoFree(options);
    if (hasPassword)
        throw StartupError("--database must not hold the password (every user of the machine can read a command "
                           "line): put it in a password file named by passfile=… in the URL, or in ~/.pgpass");
}

} // namespace orvane::server
