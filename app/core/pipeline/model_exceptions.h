#pragma once

// Failures of fetching, storing and verifying model files. Each kind is a type of its own so that
// callers can tell a cancellation from a failure and log the error's type name.

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// Base of the model errors: one message, what() gives it as UTF-8.
class ModelException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// The model store could not be reached, broke off, or answered a download with an error status.
class ModelStoreException : public ModelException
{
public:
    /// `httpStatus` is 0 when no HTTP answer came (a network failure).
    ModelStoreException(QString message, int httpStatus = 0)
        : ModelException(std::move(message))
        , m_httpStatus(httpStatus)
    {
    }
    /// The HTTP status, or 0 for a network failure.
    int httpStatus() const { return m_httpStatus; }

private:
    int m_httpStatus;
};

/// The user cancelled a download.
class DownloadCancelledException : public ModelException
{
public:
    DownloadCancelledException()
        : ModelException(QStringLiteral("User cancelled"))
    {
    }
};

/// A model file or folder could not be created, written, renamed or read.
class ModelFileException : public ModelException
{
public:
    using ModelException::ModelException;
};

/// The manifest or its signature is not well-formed (UTF-8, Base64, JSON or its shape).
class ManifestFormatException : public ModelException
{
public:
    using ModelException::ModelException;
};

/// A model file or the manifest failed verification; the file must not be used.
class ModelIntegrityException : public ModelException
{
public:
    using ModelException::ModelException;
    /// The text form: "ModelIntegrityException: " followed by the message.
    QString toString() const { return QStringLiteral("ModelIntegrityException: ") + message(); }
};

} // namespace orvane
