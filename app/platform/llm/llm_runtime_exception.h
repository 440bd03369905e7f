#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// The language-model runtime failed: installing, opening a model or a conversation, adding a
/// query or generating a reply.
class LlmRuntimeException : public std::exception
{
public:
    explicit LlmRuntimeException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// What failed.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvane
