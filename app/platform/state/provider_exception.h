#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace orvane {

/// A misuse of the state container. The subclasses say which one.
class ProviderException : public std::exception
{
public:
    explicit ProviderException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// A provider's handle, value or notifier was used after its build was replaced or the provider
/// (or its whole container) was disposed.
class ProviderDisposedException : public ProviderException
{
public:
    using ProviderException::ProviderException;
};

/// A provider asked for its own value while computing it, directly or through other providers.
class ProviderCycleException : public ProviderException
{
public:
    using ProviderException::ProviderException;
};

/// A value was asked for that does not exist (yet), or an override came after the first read.
class ProviderStateException : public ProviderException
{
public:
    using ProviderException::ProviderException;
};

} // namespace orvane
