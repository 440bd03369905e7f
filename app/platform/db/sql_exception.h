#pragma once

#include <QString>

#include <exception>

namespace orvane {

/// A statement or connection failure, with SQLite's result code and message.
class SqlException : public std::exception
{
public:
    SqlException(int code, QString message)
        : m_code(code)
        , m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// SQLite's (extended) result code.
    int code() const { return m_code; }
    /// The primary result code (SQLITE_CONSTRAINT for SQLITE_CONSTRAINT_UNIQUE, and so on).
    int primaryCode() const { return m_code & 0xff; }
    /// SQLite's message (sqlite3_errmsg) or the access layer's own.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_code;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvane
