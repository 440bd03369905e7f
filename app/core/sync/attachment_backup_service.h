#pragma once

// An end-to-end encrypted copy of every image attachment on the account. Each image travels as
// one sealed box under the attachment key, named by the attachment's own id, so any device can
// fetch an image by the id found in a note's text. The backed-up mark is local to each device
// (the attachments table); the attachment backup controller owns one service while an account is
// signed in and lends its fetch to the rest of the app through attachmentFetcher.

#include "core/data/attachments/attachment_types.h"
#include "core/sync/backup_service_types.h"
#include "core/sync/sync_api_types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace orvane {

class NoteRepository;
class SyncApi;

/// What a reconcile did: service copies deleted, local images marked for upload again.
struct ReconcileCounts {
    int deleted = 0;
    int rearmed = 0;

    bool operator==(const ReconcileCounts &) const = default;
};

class AttachmentBackupService : public std::enable_shared_from_this<AttachmentBackupService>
{
public:
    /// The largest image uploaded: 10 MiB.
    static constexpr qint64 kMaxFileBytes = 10485760;

    AttachmentBackupService(QByteArray dataKey, BackupLiveness isCurrent, std::shared_ptr<NoteRepository> repo,
                            BackupTokenProvider tokens, std::shared_ptr<SyncApi> api);
    ~AttachmentBackupService();
    AttachmentBackupService(const AttachmentBackupService &) = delete;
    AttachmentBackupService &operator=(const AttachmentBackupService &) = delete;

    /// Seals and uploads the image and marks it backed up. False when there is nothing to upload
    /// (file missing, larger than kMaxFileBytes) or the controller stopped meanwhile. Service
    /// failures are SyncApiException.
    QCoro::Task<bool> backup(AttachmentRow row);
    /// The image's bytes from the service, written to the attachments folder on the way; none
    /// when the service has no readable copy (logged as "attachment.fetch" "miss <status>" or
    /// "decrypt-failed <type>") or the controller stopped. Other failures are raised.
    QCoro::Task<std::optional<QByteArray>> fetch(QString id, QString ext);
    /// Deletes the service's copies that no note needs and marks for upload again the images
    /// whose copy went missing. A failing listing is raised.
    QCoro::Task<ReconcileCounts> reconcileOrphans();
    /// Deletes the service's copy.
    QCoro::Task<void> remove(QString id);
    /// The service's copies.
    QCoro::Task<QList<BackupItem>> list();

private:
    QCoro::Task<QByteArray> _attachmentKey();

    QByteArray m_dataKey;
    std::optional<QByteArray> m_attachmentKey;
    BackupLiveness m_isCurrent;
    std::shared_ptr<NoteRepository> m_repo;
    BackupTokenProvider m_tokens;
    std::shared_ptr<SyncApi> m_api;
};

} // namespace orvane
