#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// A payload map holds a value of the wrong JSON kind (a string where a number belongs, ...).
/// The stored-payload decoders catch it and read the payload as absent; building statistics from
/// the account service's map lets it reach the caller.
class PayloadTypeException : public std::exception
{
public:
    explicit PayloadTypeException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// The error text.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvane
