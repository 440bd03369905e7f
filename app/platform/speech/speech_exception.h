#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// The speech recogniser answered a request without text; carries the engine's message.
class SpeechRecognitionException : public std::exception
{
public:
    explicit SpeechRecognitionException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// Why recognition failed.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvane
