#pragma once

// A pulled change that cannot be opened or merged. Sync stops in front of it: every item before
// it has been merged and its cursor stored, so each later pass stops at the same item again until
// an update of the app can read it.

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

class SyncPoisonException : public std::exception
{
public:
    /// Sync stopped at `cursor` because of `cause` (the underlying error's text, or a text of its
    /// own); `error` is the underlying error when there is one.
    SyncPoisonException(qint64 cursor, QString cause, std::exception_ptr error = nullptr)
        : m_cursor(cursor)
        , m_cause(std::move(cause))
        , m_error(std::move(error))
        , m_utf8(toString().toUtf8())
    {
    }

    /// The cursor of the item that could not be opened or merged (for a bootstrap that could not
    /// be satisfied, the cursor the pull had reached).
    qint64 cursor() const { return m_cursor; }
    /// Why sync stopped.
    QString cause() const { return m_cause; }
    /// The error that stopped it; null when the cause is a text of its own.
    std::exception_ptr error() const { return m_error; }
    /// "SyncPoisonException(cursor " + cursor + "): " + cause.
    QString toString() const { return QStringLiteral("SyncPoisonException(cursor %1): %2").arg(m_cursor).arg(m_cause); }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    qint64 m_cursor;
    QString m_cause;
    std::exception_ptr m_error;
    QByteArray m_utf8;
};

} // namespace orvane
