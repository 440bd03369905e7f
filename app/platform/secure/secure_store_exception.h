#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// A failure of the secure key store. The message names the entry and the cause, never the
/// secret itself.
class SecureStoreException : public std::exception
{
public:
    explicit SecureStoreException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// The text shown to the user or logged.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvane
