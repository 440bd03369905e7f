/*
 * Moves images between this device and the account service, encrypted on the way out and decrypted
 * on the way in with one key derived from the account's data key. Uploading reads the stored file,
 * seals it, sends it and only then marks its row; fetching runs the other way and ends by writing
 * the file to the store. Reconciling compares the service's list with the repository, deletes
 * copies no longer needed and clears the marks of copies that are gone. The operations share the
 * cached key and a liveness check, asked after slow steps so that an ended session changes nothing
 * more. Retries and pauses are left to the caller.
 */
#include "core/sync/attachment_backup_service.h"

#include "core/app/event_log.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/notes/note_repository.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "platform/errors/error_description.h"
#include "platform/time/clock.h"

#include <QSet>

#include <exception>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

AttachmentBackupService::AttachmentBackupService(QByteArray dataKey, BackupLiveness isCurrent,
                                                 std::shared_ptr<NoteRepository> repo, BackupTokenProvider tokens,
                                                 std::shared_ptr<SyncApi> api)
    : m_dataKey(std::move(dataKey))
    , m_isCurrent(std::move(isCurrent))
    , m_repo(std::move(repo))
    , m_tokens(std::move(tokens))
    , m_api(std::move(api))
{
}

AttachmentBackupService::~AttachmentBackupService() = default;

QCoro::Task<QByteArray> AttachmentBackupService::_attachmentKey()
{
    // Derived on first use and kept for the life of the service, so a backlog of many images pays
    // for one derivation.
    if (!m_attachmentKey) {
        auto deriving = SyncCrypto::deriveAttachmentKey(m_dataKey);
        const QByteArray key = co_await deriving;
        m_attachmentKey = key;
    }
    const QByteArray key = *m_attachmentKey;
    co_return key;
}

// True means uploaded and marked. False means nothing was marked: the file is missing or larger
// than kMaxFileBytes, or the session ended. A refusal by the service passes through as
// SyncApiException, whose status decides how the controller goes on.
QCoro::Task<bool> AttachmentBackupService::backup(AttachmentRow row)
{
    // Holds the service through every suspension, as the controller may drop its own reference in
    // the meantime.
    const auto self = shared_from_this();
    auto reading = AttachmentStore::read(row.id, row.ext);
    const std::optional<QByteArray> bytes = co_await reading;
    if (!bytes || bytes->size() > kMaxFileBytes)
        co_return false;
    auto keying = _attachmentKey();
    const QByteArray key = co_await keying;
    auto sealing = SyncCrypto::encrypt(key, *bytes);
    const QByteArray sealed = co_await sealing;
    // Reading and sealing take time; an image sealed with the key of a session that has ended must
    // not be sent.
    if (!m_isCurrent())
        co_return false;

    auto getting = m_tokens();
    const QString token = co_await getting;
    auto uploading = m_api->uploadAttachment(token, row.id, row.noteId, sealed);
    co_await uploading;
    if (!m_isCurrent())
        co_return false;
    // Marked only after the upload has succeeded. Until then the row stays in the backlog, so a
    // failed upload is tried again by a later pass.
    auto marking = m_repo->setAttachmentBackedUp(row.id, Clock::current().nowMillis());
    co_await marking;
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> AttachmentBackupService::fetch(QString id, QString ext)
{
    const auto self = shared_from_this();
    // The pair comes from a note's text: refused before it reaches a request or a path.
    if (!AttachmentStore::isValidName(id, ext))
        throw InvalidAttachmentException(id, ext);
    if (!m_isCurrent())
        co_return std::nullopt;

    // Outside the try below: a failure to get a token reaches the caller as an exception and is
    // not reported as a miss.
    auto getting = m_tokens();
    const QString token = co_await getting;
    QByteArray box;
    try {
        auto downloading = m_api->downloadAttachment(token, id);
        box = co_await downloading;
    } catch (const SyncApiException &failure) {
        EventLog::log(u"attachment.fetch"_s, u"miss %1"_s.arg(failure.status()));
        co_return std::nullopt;
    }

    std::optional<QByteArray> clear;
    std::exception_ptr unreadable;
    try {
        auto keying = _attachmentKey();
        const QByteArray key = co_await keying;
        auto opening = SyncCrypto::decrypt(box, key);
        clear = co_await opening;
    } catch (...) {
        unreadable = std::current_exception();
    }
    if (unreadable) {
        EventLog::log(u"attachment.fetch"_s, u"decrypt-failed "_s + errorTypeName(unreadable));
        co_return std::nullopt;
    }
    // Keeps an image of an ended session from being written to this device.
    if (!m_isCurrent())
        co_return std::nullopt;
    auto writing = AttachmentStore::write(id, ext, *clear);
    co_await writing;
    co_return clear;
}

QCoro::Task<ReconcileCounts> AttachmentBackupService::reconcileOrphans()
{
    const auto self = shared_from_this();
    ReconcileCounts counts;
    if (!m_isCurrent())
        co_return counts;

    // The service's list is read before the references, so a note that gained a reference while
    // the list was on its way still protects its image.
    auto listing = list();
    const QList<BackupItem> items = co_await listing;
    auto readingReferences = m_repo->liveAttachmentReferences(true);
    const QSet<QString> referenced = co_await readingReferences;
    auto readingIndexed = m_repo->indexedAttachmentIds();
    const QSet<QString> indexed = co_await readingIndexed;

    QSet<QString> listed;
    for (const BackupItem &item : items) {
        // Recorded before any of the exits below, since the re-arming step needs every listed id,
        // including those kept or deleted here.
        listed.insert(item.id);
        if (referenced.contains(item.id))
            continue;
        // Not indexed here and its note alive: another device may still need the copy.
        if (!indexed.contains(item.id)) {
            auto checking = m_repo->isNoteTombstoned(item.noteId);
            const bool tombstoned = co_await checking;
            if (!tombstoned)
                continue;
        }
        // Say the service lists A, B and C. A is referenced and stays; B is unreferenced but
        // indexed and is deleted; C is neither and is deleted only if its note is tombstoned.
        try {
            auto removing = remove(item.id);
            co_await removing;
            ++counts.deleted;
        } catch (...) {
            // Tried again at the next reconcile.
        }
    }

    auto readingBackedUp = m_repo->backedUpAttachmentIds();
    const QSet<QString> backedUp = co_await readingBackedUp;
    auto readingOwn = m_repo->liveAttachmentReferences(false);
    const QSet<QString> ownReferences = co_await readingOwn;
    QStringList rearm;
    for (const QString &id : backedUp) {
        // An image marked as backed up but absent from the list has lost its copy. It is re-armed
        // only while still referenced; otherwise a new upload would serve no note.
        if (!listed.contains(id) && ownReferences.contains(id))
            rearm.append(id);
    }
    // A list obtained for an ended session must not clear marks.
    if (!rearm.isEmpty() && m_isCurrent()) {
        auto clearing = m_repo->clearAttachmentBackups(rearm);
        co_await clearing;
        counts.rearmed = int(rearm.size());
    }
    co_return counts;
}

QCoro::Task<void> AttachmentBackupService::remove(QString id)
{
    const auto self = shared_from_this();
    // A token is requested for each deletion, so a long reconcile does not depend on one token
    // staying valid throughout.
    auto getting = m_tokens();
    const QString token = co_await getting;
    auto deleting = m_api->deleteAttachment(token, id);
    co_await deleting;
}

QCoro::Task<QList<BackupItem>> AttachmentBackupService::list()
{
    const auto self = shared_from_this();
    auto getting = m_tokens();
    const QString token = co_await getting;
    auto listing = m_api->listAttachments(token);
    const QList<BackupItem> items = co_await listing;
    co_return items;
}

} // namespace orvane
