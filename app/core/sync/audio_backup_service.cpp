/*
 * Moves recordings between the device and the service as encrypted files. An upload resolves the
 * kept recording, encrypts it into a private temporary file, sends that and records the returned
 * id and size on the note. A restore downloads to a temporary file, decrypts beside the target and
 * renames the result into place. Both use one key, derived on first need, and remove their
 * temporary files on success and failure alike. The liveness check is consulted between steps, so
 * work that outlives its session stops at the next check.
 */
#include "core/sync/audio_backup_service.h"

#include "core/app/app_folders.h"
#include "core/data/notes/note.h"
#include "core/data/notes/note_repository.h"
#include "core/sync/audio_backup_paths.h"
#include "core/sync/crypto/audio_cipher.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Temporary names are built from the note id, which any device of the account writes.
QString temporaryPath(const QString &prefix, const QString &noteId)
{
    if (!isValidBackupId(noteId))
        throw SyncApiArgumentException(u"Not a valid note id for a backup file: \""_s + noteId.left(160) + u"\""_s);
    return privateTempDir() + u'/' + prefix + noteId + u".oab"_s;
}

// A leftover of an interrupted run is ours to replace (the folder is private); the file itself is
// then created new, so nothing else can stand in its place.
void openFresh(QFile &file)
{
    QFile::remove(file.fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw SyncFileException(u"Could not create "_s + file.fileName() + u": "_s + file.errorString());
}

void removeQuietly(const QString &path)
{
    QFile::remove(path);
}

} // namespace

AudioBackupService::AudioBackupService(QByteArray dataKey, BackupLiveness isCurrent,
                                       std::shared_ptr<NoteRepository> repo, BackupTokenProvider tokens,
                                       std::shared_ptr<SyncApi> api)
    : m_dataKey(std::move(dataKey))
    , m_isCurrent(std::move(isCurrent))
    , m_repo(std::move(repo))
    , m_tokens(std::move(tokens))
    , m_api(std::move(api))
{
}

AudioBackupService::~AudioBackupService() = default;

QString AudioBackupService::uploadTemporaryPath(const QString &noteId)
{
    return temporaryPath(u"backup_"_s, noteId);
}

QString AudioBackupService::downloadTemporaryPath(const QString &noteId)
{
    return temporaryPath(u"restore_"_s, noteId);
}

QCoro::Task<QByteArray> AudioBackupService::_audioKey()
{
    // Derived on first use and kept for the life of the service; m_dataKey does not change after
    // construction, so the cached key cannot go stale.
    if (!m_audioKey) {
        auto deriving = SyncCrypto::deriveAudioKey(m_dataKey);
        const QByteArray key = co_await deriving;
        m_audioKey = key;
    }
    const QByteArray key = *m_audioKey;
    co_return key;
}

QCoro::Task<bool> AudioBackupService::backupNote(Note note)
{
    const auto self = shared_from_this();
    if (!note.audioPath)
        co_return false;
    auto resolving = resolveKeptAudioPath(*note.audioPath);
    const std::optional<QString> source = co_await resolving;
    if (!source)
        co_return false;
    if (QFileInfo(*source).size() > kMaxFileBytes)
        co_return false;
    const QString temporary = uploadTemporaryPath(note.id);

    // The exception is held so that one removal below serves both outcomes, then thrown again
    // unchanged.
    std::exception_ptr failure;
    bool uploaded = false;
    try {
        auto uploading = _upload(note, *source, temporary);
        uploaded = co_await uploading;
    } catch (...) {
        failure = std::current_exception();
    }
    removeQuietly(temporary);
    if (failure)
        std::rethrow_exception(failure);
    co_return uploaded;
}

QCoro::Task<bool> AudioBackupService::_upload(Note note, QString source, QString temporary)
{
    {
        // The scope closes the empty file before encryptFile is given its path.
        QFile created(temporary);
        openFresh(created);
    }
    auto keying = _audioKey();
    const QByteArray key = co_await keying;
    auto encrypting = AudioCipher::encryptFile(temporary, key, source);
    co_await encrypting;
    // Deriving and encrypting may take a while; a session that ended meanwhile must not ask for a
    // token or upload.
    if (!m_isCurrent())
        co_return false;

    auto getting = m_tokens();
    const QString token = co_await getting;
    auto uploading = m_api->uploadAudioBackup(token, note.id, temporary);
    const BackupUpload upload = co_await uploading;
    // The copy stays on the service; without the record, the next session uploads again.
    if (!m_isCurrent())
        co_return false;
    // Written last, after the service has answered, so a failed upload leaves the note without a
    // record of it.
    auto recording = m_repo->setAudioBackup(note.id, upload.id, upload.size);
    co_await recording;
    co_return true;
}

QCoro::Task<void> AudioBackupService::restore(Note note, QString target)
{
    const auto self = shared_from_this();
    if (!note.audioBackupId)
        throw BackupStateException(u"note has no audio backup"_s);
    if (!isValidBackupId(*note.audioBackupId))
        throw SyncApiArgumentException(u"Not a valid backup id: \""_s + note.audioBackupId->left(160) + u"\""_s);
    const QString download = downloadTemporaryPath(note.id);
    // The part file lies in the target's folder, so the last step is a rename there and the
    // target's name does not show half-decrypted audio.
    const QString output = target + u".part"_s;
    if (!m_isCurrent())
        throw BackupStateException(u"session ended"_s);

    std::exception_ptr failure;
    try {
        auto restoring = _restoreInto(note, target, download, output);
        co_await restoring;
    } catch (...) {
        failure = std::current_exception();
    }
    removeQuietly(download);
    removeQuietly(output);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AudioBackupService::_restoreInto(Note note, QString target, QString download, QString output)
{
    auto getting = m_tokens();
    const QString token = co_await getting;
    {
        // The sink is closed at the end of this scope, before decryptFile reads the same path.
        QFile sink(download);
        openFresh(sink);
        auto downloading = m_api->downloadAudioBackup(token, *note.audioBackupId, &sink);
        co_await downloading;
        // QFile buffers writes, so a full disk may show only here; without the check, decryption
        // would start on a cut-off file.
        if (!sink.flush())
            throw SyncFileException(u"Could not write "_s + download + u": "_s + sink.errorString());
    }
    auto keying = _audioKey();
    const QByteArray key = co_await keying;
    auto decrypting = AudioCipher::decryptFile(output, key, download);
    co_await decrypting;

    // QFile::rename does not overwrite: with an old copy left at the target, the final step would
    // fail.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw SyncFileException(u"Could not replace "_s + target);
    // The session may have ended during the download or the decryption; its recording is then not
    // moved into place.
    if (!m_isCurrent())
        throw BackupStateException(u"session ended before the restore completed"_s);
    if (!QFile::rename(output, target))
        throw SyncFileException(u"Could not move the restored recording to "_s + target);
}

QCoro::Task<void> AudioBackupService::remove(QString backupId)
{
    // Unlike the upload, this consults no liveness check, so a deletion already started is carried
    // through after a sign-out unless the token or the request fails.
    const auto self = shared_from_this();
    auto getting = m_tokens();
    const QString token = co_await getting;
    auto deleting = m_api->deleteAudioBackup(token, backupId);
    co_await deleting;
}

QCoro::Task<QList<BackupItem>> AudioBackupService::list()
{
    // Keeps the service alive through both waits, even if the controller drops it meanwhile.
    const auto self = shared_from_this();
    auto getting = m_tokens();
    const QString token = co_await getting;
    auto listing = m_api->listAudioBackups(token);
    const QList<BackupItem> items = co_await listing;
    co_return items;
}

} // namespace orvane
