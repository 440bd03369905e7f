#pragma once

#include "platform/db/sql_row.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// An attachment file on disk that no stored note indexes yet.
struct StagedAttachment {
    qint64 bytes = 0;
    QString ext;
    QString id;
    bool operator==(const StagedAttachment &) const = default;
};

/// One row of the attachments table as the repository hands it out.
struct AttachmentRow {
    QString id;
    QString noteId;
    QString ext;

    static AttachmentRow fromRow(const SqlRow &row)
    {
        return {row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("note_id")).toString(),
                row.value(QStringLiteral("ext")).toString()};
    }
    bool operator==(const AttachmentRow &) const = default;
};

/// An attachment's bytes are neither on this device nor obtainable.
class AttachmentUnavailableException : public std::exception
{
public:
    explicit AttachmentUnavailableException(QString message)
        : m_message(std::move(message))
        , m_what(toString().toUtf8())
    {
    }
    QString message() const { return m_message; }
    QString toString() const { return QStringLiteral("AttachmentUnavailableException: ") + m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

/// A file-system failure while reading, writing or copying an attachment.
class AttachmentIoException : public std::exception
{
public:
    explicit AttachmentIoException(QString message)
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

/// An attachment id that is not 32 lower-case hex digits, or an extension other than "jpg" or
/// "png": refused before any path is built from it.
class InvalidAttachmentException : public std::exception
{
public:
    InvalidAttachmentException(const QString &id, const QString &ext)
        : m_what(QStringLiteral("Not an attachment name: %1.%2").arg(id.left(64), ext.left(16)).toUtf8())
    {
    }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

} // namespace orvane
