#pragma once

// Most failures in the app carry one text, shown to the user or written to the log. Callers read it
// as a QString through message(); what() hands the same text to code that only knows std::exception.

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

class MessageException : public std::exception
{
public:
    explicit MessageException(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {
    }
    /// The error text.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

protected:
    /// For errors whose text form leads with their type name ("ImageTooLargeException: too many
    /// pixels"); what() then gives that form.
    MessageException(QString message, const QString &typeName)
        : m_message(std::move(message))
        , m_what((typeName + QStringLiteral(": ") + m_message).toUtf8())
    {
    }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace orvane
