#pragma once

// An end-to-end encrypted copy of each note's kept recording on the account. The service uploads
// one note's recording, restores a backup into a local file, lists the account's backups and
// deletes one; the audio backup controller owns one while an account is signed in and decides
// when to use it. The backup id and size are written on the note's replicated row, so every
// device learns which backup holds a note's recording.
//
//   auto service = std::make_shared<AudioBackupService>(dataKey, isCurrent, repo, tokens, api);
//   const bool uploaded = co_await service->backupNote(note);
//   co_await service->restore(note, co_await audioBackupCachePath(*note.audioBackupId, note.audioPath));
//
// Temporary files (the encrypted upload "backup_<note id>.oab" and the encrypted download
// "restore_<note id>.oab") live in privateTempDir(), are created new, and are always deleted
// afterwards; a restore decrypts into "<target>.part" and moves it onto the target only once it
// opened completely.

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
struct Note;

class AudioBackupService : public std::enable_shared_from_this<AudioBackupService>
{
public:
    /// The largest recording uploaded: 128 MiB less 64 KiB.
    static constexpr qint64 kMaxFileBytes = 134152192;

    /// A service over the account's 32-byte data key. `isCurrent` ends its work once its
    /// controller is gone.
    AudioBackupService(QByteArray dataKey, BackupLiveness isCurrent, std::shared_ptr<NoteRepository> repo,
                       BackupTokenProvider tokens, std::shared_ptr<SyncApi> api);
    ~AudioBackupService();
    AudioBackupService(const AudioBackupService &) = delete;
    AudioBackupService &operator=(const AudioBackupService &) = delete;

    /// Encrypts and uploads the note's kept recording and records the backup on the note. False
    /// when there is nothing to upload (no kept recording, larger than kMaxFileBytes) or the
    /// controller stopped meanwhile. Service failures are SyncApiException.
    QCoro::Task<bool> backupNote(Note note);
    /// Downloads and decrypts the note's backup to `target`. Throws BackupStateException "note
    /// has no audio backup", "session ended" (stopped before the download) or "session ended
    /// before the restore completed"; SyncApiArgumentException for a backup id that may not be
    /// used; service, crypto and file failures as they come. A failure leaves no temporary file.
    QCoro::Task<void> restore(Note note, QString target);
    /// Deletes the backup on the service.
    QCoro::Task<void> remove(QString backupId);
    /// The account's backups.
    QCoro::Task<QList<BackupItem>> list();

    /// The upload temporary of a note: privateTempDir + "/backup_" + note id + ".oab".
    static QString uploadTemporaryPath(const QString &noteId);
    /// The download temporary of a note: privateTempDir + "/restore_" + note id + ".oab".
    static QString downloadTemporaryPath(const QString &noteId);

private:
    QCoro::Task<QByteArray> _audioKey();
    QCoro::Task<bool> _upload(Note note, QString source, QString temporary);
    QCoro::Task<void> _restoreInto(Note note, QString target, QString download, QString output);

    QByteArray m_dataKey;
    std::optional<QByteArray> m_audioKey;
    BackupLiveness m_isCurrent;
    std::shared_ptr<NoteRepository> m_repo;
    BackupTokenProvider m_tokens;
    std::shared_ptr<SyncApi> m_api;
};

} // namespace orvane
