#pragma once

#include "service_error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace orvane::server {

/// A deadlock or serialization failure: the transaction was rolled back and may be run again.
class PostgresConflictError : public StoreError
{
public:
    explicit PostgresConflictError(const std::string &message)
        : StoreError(message)
    {
    }
};

/// The values bound to a statement's $1, $2, …, in order. Every value travels apart from the SQL text.
class PostgresParams
{
public:
    /// Adds text; StoreValueError when it holds a NUL character, which PostgreSQL text cannot.
    PostgresParams &text(std::string_view value);
    /// Adds an integer.
    PostgresParams &integer(int64_t value);
    /// Adds raw bytes (for a bytea column).
    PostgresParams &bytes(std::string_view value);
    /// Adds text, or NULL for nothing.
    PostgresParams &optionalText(const std::optional<std::string> &value);
    /// Adds raw bytes, or NULL when `value` is empty.
    PostgresParams &bytesOrNull(std::string_view value);
    /// Adds NULL.
    PostgresParams &null();

    int count() const { return static_cast<int>(m_values.size()); }
    /// The arrays libpq takes.
    std::vector<const char *> values() const;
    std::vector<int> lengths() const;
    const std::vector<int> &formats() const { return m_formats; }

private:
    std::vector<std::optional<std::string>> m_values;
    std::vector<int> m_formats;
};

/// The rows of one statement (text format); freed when it goes out of scope.
class PostgresResult
{
public:
    explicit PostgresResult(pg_result *result);
    ~PostgresResult();
    PostgresResult(PostgresResult &&other) noexcept;
    PostgresResult(const PostgresResult &) = delete;
    PostgresResult &operator=(const PostgresResult &) = delete;
    PostgresResult &operator=(PostgresResult &&) = delete;

    int rows() const;
    /// Rows a write changed.
    int64_t affected() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    int64_t integer(int row, int column) const;
    /// A bytea column's bytes.
    std::string bytes(int row, int column) const;

private:
    pg_result *m_result;
};

/// One connection to PostgreSQL. Failures are typed: StoreUnavailableError when the server cannot be
/// reached or the connection broke, StoreValueError when the server refused a value the client
/// sent, PostgresConflictError for a deadlock or serialization failure (the transaction may be
/// run again), StoreError for anything else.
class PostgresConnection
{
public:
    /// Connects with a `postgresql://` URL; StoreUnavailableError with the server's reason when it fails.
    explicit PostgresConnection(const std::string &url);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    /// Runs one statement with its parameters bound.
    PostgresResult exec(std::string_view sql, const PostgresParams &params = {});
    /// Runs statements that take no parameters (the schema).
    void execScript(std::string_view sql);
    /// Whether the connection is gone and must be replaced.
    bool isBroken() const;

private:
    [[noreturn]] void fail(pg_result *result, const std::string &what);

    pg_conn *m_conn = nullptr;
};

/// BEGIN … COMMIT on one connection; rolled back when left without commit().
class PostgresTransaction
{
public:
    explicit PostgresTransaction(PostgresConnection &connection);
    ~PostgresTransaction();
    PostgresTransaction(const PostgresTransaction &) = delete;
    PostgresTransaction &operator=(const PostgresTransaction &) = delete;

    PostgresConnection &connection() { return m_connection; }
    /// Runs one statement inside the transaction.
    PostgresResult exec(std::string_view sql, const PostgresParams &params = {})
    {
        return m_connection.exec(sql, params);
    }
    /// Makes the writes durable.
    void commit();
    /// Whether commit() was under way: a connection lost then leaves the outcome in doubt.
    bool committing() const { return m_committing; }

private:
    PostgresConnection &m_connection;
    bool m_done = false;
    bool m_committing = false;
};

/// Checks a `--database` URL without connecting: StartupError when it is not a postgresql:// URL
/// or holds a password (which the command line would show to every user of the machine).
void checkPostgresUrl(const std::string &url);

} // namespace orvane::server
