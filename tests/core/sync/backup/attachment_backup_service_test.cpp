// The image backup service on the real account service: the size limit, fetches that find,
// miss or cannot open a copy, and the reconcile of the service's copies with the store.

#include "backup_test_support.h"

#include "core/data/attachments/attachment_store.h"
#include "core/sync/crypto/sync_crypto.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Calls the image backup service directly, with no controller in between, against a real account
// service and the test's own note store. SetUp signs a device in and hands its token, data key and
// API client to the object under test. Tests then make the store and the service disagree, partly
// by uploading copies past the object, and check both sides after a backup, fetch or reconcile.
// Clearing m_live plays a stop of the backups.
class AttachmentBackupServiceTest : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        AccountDevice &on = onService();
        m_token = syncWait(on.account().freshToken());
        m_dataKey = *on.account().dataKey();
        m_api = std::make_shared<SyncApi>(service().baseUrl());
        // A local copy lets the token callback capture the value. It hands out this same token for
        // the whole test, so no refresh takes place.
        const QString token = m_token;
        // The live check reads m_live at each call, so a test can stop the service after it was
        // built.
        m_backups = std::make_shared<AttachmentBackupService>(
            m_dataKey, [this] { return m_live; }, sharedRepo(), [token] { return constantToken(token); }, m_api);
    }
    // Sorted, because minted ids have no useful order. A test expecting several ids must sort its
    // own list too.
    QStringList listedIds()
    {
        QStringList ids;
        for (const BackupItem &item : syncWait(m_api->listAttachments(m_token)))
            ids.append(item.id);
        ids.sort();
        return ids;
    }
    /// Uploads a copy of `id` for `noteId` as another device would.
    void uploadCopy(const QString &id, const QString &noteId)
    {
        // The same key derivation as for real image copies. Only the service learns of this
        // upload: no file, index row or backed-up mark is made here.
        const QByteArray key = SyncCrypto::hkdf(m_dataKey, SyncCrypto::kAttachmentLabel);
        syncWait(m_api->uploadAttachment(m_token, id, noteId, SyncCrypto::seal(key, QByteArray(50, 'i'))));
    }
    AttachmentRow rowOf(const QString &id, const QString &noteId) { return {id, noteId, u"png"_s}; }

    bool m_live = true;
    QString m_token;
    QByteArray m_dataKey;
    std::shared_ptr<SyncApi> m_api;
    std::shared_ptr<AttachmentBackupService> m_backups;
};

TEST_F(AttachmentBackupServiceTest, AnImageAtTheLimitUploadsAndOneByteMoreIsSkipped)
{
    const QString noteId = uuid();
    addNote(noteId);
    // The pair sits on both sides of the limit: exactly kMaxFileBytes is accepted, kMaxFileBytes +
    // 1 is not.
    const QString atLimit = indexedImage(noteId, int(AttachmentBackupService::kMaxFileBytes));
    const QString over = indexedImage(noteId, int(AttachmentBackupService::kMaxFileBytes + 1));
    // Sealing and sending an image of the largest size may take long, hence the wait of two
    // minutes.
    EXPECT_TRUE(syncWait(m_backups->backup(rowOf(atLimit, noteId)), std::chrono::minutes(2)));
    // A skipped image answers false and does not throw. The same holds for a row whose file was
    // never written, in the next check.
    EXPECT_FALSE(syncWait(m_backups->backup(rowOf(over, noteId))));
    EXPECT_FALSE(syncWait(m_backups->backup(rowOf(AttachmentStore::mintId(), noteId)))); // no file
    EXPECT_EQ(listedIds(), QStringList{atLimit});
    EXPECT_EQ(syncWait(repo().backedUpAttachmentIds()), QSet<QString>{atLimit});
}

TEST_F(AttachmentBackupServiceTest, AFetchStoresTheImageOrLogsWhyThereIsNone)
{
    const QString noteId = uuid();
    addNote(noteId);
    const QString kept = indexedImage(noteId, 700);
    const QByteArray original = *syncWait(AttachmentStore::read(kept, u"png"_s));
    ASSERT_TRUE(syncWait(m_backups->backup(rowOf(kept, noteId))));
    // With the local file gone, the bytes can come only from the service's copy.
    syncWait(AttachmentStore::remove(kept, u"png"_s));

    // The fetch both returns the opened image and writes it back to the store, which the next line
    // reads separately.
    EXPECT_EQ(syncWait(m_backups->fetch(kept, u"png"_s)), original);
    EXPECT_EQ(syncWait(AttachmentStore::read(kept, u"png"_s)), original);

    const QString absent = AttachmentStore::mintId();
    EXPECT_EQ(syncWait(m_backups->fetch(absent, u"png"_s)), std::nullopt);
    EXPECT_TRUE(logText().contains(u"attachment.fetch miss 404"_s));

    const QString foreign = AttachmentStore::mintId();
    // The service takes the copy although it is sealed under a random key. The failure shows only
    // when the fetch tries to open it with the account's key.
    syncWait(m_api->uploadAttachment(m_token, foreign, noteId, SyncCrypto::seal(SyncCrypto::randomKey(), "x")));
    EXPECT_EQ(syncWait(m_backups->fetch(foreign, u"png"_s)), std::nullopt);
    EXPECT_TRUE(logText().contains(u"attachment.fetch decrypt-failed CryptoAuthenticationException"_s));
    EXPECT_FALSE(fileExists(foreign));

    // A name that is not an attachment's is refused before any request or path.
    EXPECT_THROW(syncWait(m_backups->fetch(u"../x"_s, u"png"_s)), InvalidAttachmentException);

    // Stopped meanwhile: nothing is written.
    syncWait(AttachmentStore::remove(kept, u"png"_s));
    // The copy of this image is still on the service and was fetched above, so the empty result
    // comes from the live check alone.
    m_live = false;
    EXPECT_EQ(syncWait(m_backups->fetch(kept, u"png"_s)), std::nullopt);
    EXPECT_FALSE(fileExists(kept));
}

TEST_F(AttachmentBackupServiceTest, ReconcileDeletesCopiesNoNoteNeedsAndRearmsMissingOnes)
{
    const QString live = uuid();
    addNote(live);
    const QString elsewhere = uuid(); // a note of another device, alive here
    addNote(elsewhere);
    // This note is added and then tombstoned, which marks it as deleted for good and not merely
    // unknown here.
    const QString gone = uuid();
    addNote(gone);
    tombstone(u"notes"_s, gone);

    const QString inBody = indexedImage(live);
    const QString inVersionOnly = writeImage();
    indexRow(inVersionOnly, live);
    addVersion(live, image(inVersionOnly));
    // These two ids have no file and no index row here. Only the note given with the upload can
    // decide whether their copies stay.
    const QString unindexedAlive = AttachmentStore::mintId();
    const QString unindexedTombstoned = AttachmentStore::mintId();
    // A file and an index row, but neither a body nor a version refers to it.
    const QString indexedUnreferenced = writeImage();
    indexRow(indexedUnreferenced, live);
    for (const auto &[id, noteId] : QList<std::pair<QString, QString>>{{inBody, live},
                                                                     {inVersionOnly, live},
                                                                     {unindexedAlive, elsewhere},
                                                                     {unindexedTombstoned, gone},
                                                                     {indexedUnreferenced, live}})
        uploadCopy(id, noteId);

    // Marked as backed up here, but their copies are missing on the service.
    const QString missingInBody = indexedImage(live);
    const QString missingInVersionOnly = writeImage();
    indexRow(missingInVersionOnly, live);
    addVersion(live, image(missingInVersionOnly));
    for (const QString &id : {inBody, inVersionOnly, indexedUnreferenced, missingInBody, missingInVersionOnly})
        syncWait(repo().setAttachmentBackedUp(id, 5));

    // Deleted are the copies of unindexedTombstoned, whose note is gone, and indexedUnreferenced,
    // which nothing refers to. Rearmed is missingInBody: its mark is cleared so that a later pass
    // uploads it again.
    EXPECT_EQ(syncWait(m_backups->reconcileOrphans()), (ReconcileCounts{.deleted = 2, .rearmed = 1}));
    QStringList kept{inBody, inVersionOnly, unindexedAlive};
    kept.sort();
    EXPECT_EQ(listedIds(), kept);
    // indexedUnreferenced keeps its mark although its copy was just deleted, and
    // missingInVersionOnly keeps its own because a reference from a version alone does not rearm.
    // unindexedAlive was never marked.
    EXPECT_EQ(syncWait(repo().backedUpAttachmentIds()),
              (QSet<QString>{inBody, inVersionOnly, indexedUnreferenced, missingInVersionOnly}));

    m_live = false;
    EXPECT_EQ(syncWait(m_backups->reconcileOrphans()), ReconcileCounts{});
}

} // namespace
} // namespace orvane::test
