#pragma once

// Statements the replicated store refuses before anything runs.

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// Base of the refusals: a QString message, UTF-8 in what().
class MerrowException : public std::exception
{
public:
    explicit MerrowException(QString message)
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

/// A statement the store does not run through `execute`: BEGIN or COMMIT (transactions go
/// through `transaction()`), or a text of several statements.
class UnsupportedStatementException : public MerrowException
{
public:
    using MerrowException::MerrowException;
};

/// A statement form the rewriting cannot stamp (INSERT … DEFAULT VALUES).
class UnimplementedFeatureException : public MerrowException
{
public:
    using MerrowException::MerrowException;
};

} // namespace orvane
