#pragma once

// The two ways ImagePipeline refuses an image. Their text forms ("UnsupportedImageException: too
// short") are what callers show or log.

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// The bytes are not an image the codec can read (too short, undecodable, empty, no pixels).
class UnsupportedImageException : public std::exception
{
public:
    explicit UnsupportedImageException(QString message)
        : m_message(std::move(message))
        , m_what(toString().toUtf8())
    {
    }
    QString message() const { return m_message; }
    /// "UnsupportedImageException: " + message.
    QString toString() const { return QStringLiteral("UnsupportedImageException: ") + m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

/// The image is beyond a limit: source bytes, pixel count or encoded size.
class ImageTooLargeException : public std::exception
{
public:
    explicit ImageTooLargeException(QString message)
        : m_message(std::move(message))
        , m_what(toString().toUtf8())
    {
    }
    QString message() const { return m_message; }
    /// "ImageTooLargeException: " + message.
    QString toString() const { return QStringLiteral("ImageTooLargeException: ") + m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

/// A picked image file could not be read; the message names the file and the reason.
class ImageReadException : public std::exception
{
public:
    explicit ImageReadException(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {
    }
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace orvane
