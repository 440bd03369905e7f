#pragma once

// Failures of the account-service client. A service refusal or a transport failure is a
// SyncApiException, the one type callers handle; an answer that claimed success but cannot be read
// is a ResponseTypeException, a fault of the service that is deliberately not a SyncApiException.

#include "platform/errors/message_exception.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// An account-service error: the HTTP status (0 when no answer was received; 502 for an error
/// event inside a processing stream) and the service's error code, the reason phrase, the body
/// text or the transport failure text.
class SyncApiException : public std::exception
{
public:
    SyncApiException(int status, QString error)
        : m_status(status)
        , m_error(std::move(error))
        , m_utf8(toString().toUtf8())
    {
    }
    /// The HTTP status, 0 for a transport failure.
    int status() const { return m_status; }
    /// The error code or text.
    QString error() const { return m_error; }
    /// "SyncApiException(" + status + "): " + error.
    QString toString() const
    {
        return QStringLiteral("SyncApiException(%1): %2").arg(m_status).arg(m_error);
    }
    const char *what() const noexcept override { return m_utf8.constData(); }

    /// The monthly cloud-processing allowance is used up.
    bool isProCapReached() const { return m_status == 429 && m_error == u"pro_cap_reached"; }
    /// Cloud processing refused as busy: any 429 but the used-up allowance.
    bool isProBusy() const { return m_status == 429 && m_error != u"pro_cap_reached"; }
    /// Cloud processing is busy for everyone, not only for this account.
    bool isProBusyGlobal() const { return m_status == 429 && m_error == u"pro_busy_global"; }

private:
    int m_status;
    QString m_error;
    QByteArray m_utf8;
};

/// Base of the client's other errors: a QString message, UTF-8 in what().
class SyncClientException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// A success answer that is not a JSON object, or lacks a required member or has one of the
/// wrong type.
class ResponseTypeException : public SyncClientException
{
public:
    using SyncClientException::SyncClientException;
};

/// A base URL or a service-assigned id that the client refuses to put into a URL.
class SyncApiArgumentException : public SyncClientException
{
public:
    using SyncClientException::SyncClientException;
};

/// A local file to upload could not be read, or a download could not be written out.
class SyncFileException : public SyncClientException
{
public:
    using SyncClientException::SyncClientException;
};

/// A cloud-processing event stream broke off after the service had accepted the request (for
/// example its connection was closed by a cancel). Deliberately not a SyncApiException.
class ProStreamException : public SyncClientException
{
public:
    using SyncClientException::SyncClientException;
};

} // namespace orvane
