#pragma once

#include "core/data/attachments/staged_attachment.h"
#include "platform/db/sql_row.h"
#include "platform/errors/message_exception.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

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
class AttachmentUnavailableException : public MessageException
{
public:
    explicit AttachmentUnavailableException(QString message)
        : MessageException(std::move(message), QStringLiteral("AttachmentUnavailableException"))
    {
    }
    QString toString() const { return QString::fromUtf8(what()); }
};

/// A file-system failure while reading, writing or copying an attachment.
class AttachmentIoException : public MessageException
{
public:
    using MessageException::MessageException;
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
