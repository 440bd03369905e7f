/*
 * Defines the two exceptions a channel call can end in: an error answer and a call that nothing
 * handled. Both build their text as UTF-8 bytes in the constructor, because `what()` returns a raw
 * pointer into storage the exception must own.
 */
#pragma once

#include <QString>
#include <QVariant>

#include <exception>

namespace orvane {

/// The host answered a channel call with an error.
class PlatformException : public std::exception
{
public:
    PlatformException(QString code, QString message = {}, QVariant details = {})
        : m_code(std::move(code))
        , m_message(std::move(message))
        , m_details(std::move(details))
        , m_what((m_code + QStringLiteral(": ") + m_message).toUtf8())
    {
    }
    QString code() const { return m_code; }
    QString message() const { return m_message; }
    QVariant details() const { return m_details; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
    // Declared last, so `m_code` and `m_message` are initialised before it is built from them:
    // "busy" and "in use" give "busy: in use".
    QByteArray m_what;
};

/// Nothing on the other side handles this channel or method.
class MissingPluginException : public std::exception
{
public:
    MissingPluginException(QString channel, QString method)
        : m_what(QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel).toUtf8())
    {
    }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

} // namespace orvane
