#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// A media file could not be probed or converted; the message says why in plain words.
class MediaException : public std::exception
{
public:
    explicit MediaException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// What went wrong.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvane
