#pragma once

// The two ways ImagePipeline refuses an image. Their text forms ("UnsupportedImageException: too
// short") are what callers show or log.

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// The bytes are not an image the codec can read (too short, undecodable, empty, no pixels).
class UnsupportedImageException : public MessageException
{
public:
    explicit UnsupportedImageException(QString message)
        : MessageException(std::move(message), QStringLiteral("UnsupportedImageException"))
    {
    }
    /// "UnsupportedImageException: " + message.
    QString toString() const { return QString::fromUtf8(what()); }
};

/// The image is beyond a limit: source bytes, pixel count or encoded size.
class ImageTooLargeException : public MessageException
{
public:
    explicit ImageTooLargeException(QString message)
        : MessageException(std::move(message), QStringLiteral("ImageTooLargeException"))
    {
    }
    /// "ImageTooLargeException: " + message.
    QString toString() const { return QString::fromUtf8(what()); }
};

/// A picked image file could not be read; the message names the file and the reason.
class ImageReadException : public MessageException
{
public:
    using MessageException::MessageException;
};

} // namespace orvane
