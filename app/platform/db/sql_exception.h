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
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    int m_code;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvane
