#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane::sql {

/// A statement text that the tokenizer or the parser cannot read.
class SqlSyntaxException : public std::exception
{
public:
    /// `offset` is the position in the text, in UTF-16 code units, where reading stopped.
    SqlSyntaxException(QString message, qsizetype offset)
        : m_message(std::move(message))
        , m_offset(offset)
        , m_utf8(m_message.toUtf8())
    {
    }
    /// What was wrong, with the offending token.
    QString message() const { return m_message; }
    /// Where reading stopped, in UTF-16 code units from the start of the text.
    qsizetype offset() const { return m_offset; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    qsizetype m_offset;
    QByteArray m_utf8;
};

} // namespace orvane::sql
