#pragma once

// Records that the note repository's attachment bookkeeping hands out.

#include "core/data/attachments/staged_attachment.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace orvane {

/// A body whose references to other notes' attachments were replaced by copies.
struct CanonicalBody {
    /// The rewritten text.
    QString body;
    /// The copies made for it, to hand to createNote or updateNote as `attachments`.
    QList<StagedAttachment> staged;
};

/// Asks for an attachment that is not on this device; true when its file now exists.
using AttachmentFetchCallback = std::function<QCoro::Task<bool>(QString id, QString ext)>;

/// The recordings that live notes (trashed ones included) still name.
struct LiveAudioReferences {
    /// Backup ids of recordings held by the account service.
    QSet<QString> backupIds;
    /// File names (last path segment) of kept recordings on this device.
    QSet<QString> basenames;

    bool operator==(const LiveAudioReferences &) const = default;
};

} // namespace orvane
