#pragma once

// The attachment files: one file per attachment in the attachments folder, named by a random id
// and the image's extension. Writes and copies go through "<name>.part" and a rename, so an
// attachment's own name never holds a partial file. File work runs off the UI thread.

#include "core/data/attachments/attachment_types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace orvane {

class AttachmentStore
{
public:
    AttachmentStore() = delete;

    /// A new id: a random v4 UUID as 32 lower-case hex digits.
    static QString mintId();
    /// Whether `id` is 32 lower-case hex digits and `ext` is "jpg" or "png".
    static bool isValidName(const QString &id, const QString &ext);
    // Every operation that takes an id and extension throws InvalidAttachmentException for an
    // invalid pair, except remove and discard, which never fail and skip it.
    /// Writes the file (creating the folder); returns its path. Throws AttachmentIoException.
    static QCoro::Task<QString> write(QString id, QString ext, QByteArray bytes);
    /// The file's bytes, or nothing when it does not exist. Throws AttachmentIoException.
    static QCoro::Task<std::optional<QByteArray>> read(QString id, QString ext);
    /// Whether the file exists.
    static QCoro::Task<bool> exists(QString id, QString ext);
    /// The file's size, or nothing when it does not exist.
    static QCoro::Task<std::optional<qint64>> length(QString id, QString ext);
    /// Copies the file under a fresh id; nothing when the source does not exist.
    static QCoro::Task<std::optional<StagedAttachment>> copy(QString id, QString ext);
    /// Deletes the file when it exists; never fails.
    static QCoro::Task<void> remove(QString id, QString ext);
    /// Queues the deletion of staged files behind every earlier discard; completes when done.
    static QCoro::Task<void> discard(QList<StagedAttachment> staged);
    /// Deletes the attachments folder with everything in it; never fails.
    static QCoro::Task<void> wipe();
    /// Deletes unreferenced files (see the .cpp); returns how many were deleted. Never fails.
    static QCoro::Task<int> sweep(QSet<QString> indexedIds, QSet<QString> referencedIds);
};

} // namespace orvane
