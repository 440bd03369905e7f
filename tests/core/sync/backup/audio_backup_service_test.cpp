// The recording backup service on the real account service (and on the raw test server where a
// refusal or a broken download must be scripted): the size limit, where the kept file is found,
// the restore cache's names, restores that fail part-way, and the temporary files.

#include "backup_test_support.h"

#include "core/sync/audio_backup_paths.h"
#include "core/sync/crypto/audio_cipher.h"
#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/sync_api_exceptions.h"
#include "support/media_tools.h"

#include <QBuffer>
#include <QDirIterator>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// The fixture builds AudioBackupService by hand from a data key, a liveness callback, the
// repository, a token source and a SyncApi, so a test can swap the server or end the session in
// the middle of a call. Tests on the real account call serviceOnAccount, which fills the token and
// key before make uses them; the others keep the defaults and talk to a RawHttpServer. backupNote
// answers false when it records no backup, while restore throws when it cannot finish. Many tests
// end by checking leftovers, so a forgotten temporary fails them. The plain TEST cases cover cache
// naming and skip reasons without a service.
class AudioBackupServiceTest : public BackupTest
{
protected:
    /// A service speaking to the real service as the signed-up device.
    std::shared_ptr<AudioBackupService> serviceOnAccount()
    {
        AccountDevice &on = onService();
        m_token = syncWait(on.account().freshToken());
        m_dataKey = *on.account().dataKey();
        m_api = std::make_shared<SyncApi>(service().baseUrl());
        return make(m_api);
    }
    // The token is copied when the service is made, but m_live is read through this at each check,
    // so a test can flip it while a call is running. The fixture must therefore outlive the
    // service.
    std::shared_ptr<AudioBackupService> make(std::shared_ptr<SyncApi> api)
    {
        const QString token = m_token;
        return std::make_shared<AudioBackupService>(
            m_dataKey, [this] { return m_live; }, sharedRepo(), [token] { return constantToken(token); },
            std::move(api));
    }
    /// Every file left in the private temporary folder and the restore cache.
    static QStringList leftovers()
    {
        QStringList found;
        // Hidden files are included so that a dot-named temporary is not missed. A folder that
        // does not exist adds nothing, and subfolders are not searched.
        for (const QString &folder : {privateTempDir(), audioCacheDir()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden);
            while (it.hasNext())
                found.append(QFileInfo(it.next()).fileName());
        }
        return found;
    }
    // Needs serviceOnAccount first, since m_api is null until then.
    QList<BackupItem> listed() { return syncWait(m_api->listAudioBackups(m_token)); }

    bool m_live = true;
    QString m_token = u"T"_s;
    QByteArray m_dataKey = kDataKey;
    std::shared_ptr<SyncApi> m_api;
};

TEST_F(AudioBackupServiceTest, ARecordingAtTheLimitUploadsAndOneByteMoreIsSkippedWithoutARequest)
{
    auto backups = serviceOnAccount();
    // The limit itself is still allowed: kMaxFileBytes uploads and kMaxFileBytes + 1 does not. The
    // files are sparse, so creating them is cheap.
    const QString atLimit = recordedNote(AudioBackupService::kMaxFileBytes);
    const QString over = recordedNote(AudioBackupService::kMaxFileBytes + 1);

    // 128 MiB sealed and sent: slow on a loaded machine under the sanitizers.
    EXPECT_TRUE(syncWait(backups->backupNote(noteOf(atLimit)), std::chrono::minutes(4)));
    EXPECT_FALSE(syncWait(backups->backupNote(noteOf(over))));
    const QList<BackupItem> items = listed();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].noteId, atLimit);
    EXPECT_EQ(backupIdOf(atLimit), items[0].id);
    EXPECT_EQ(backupIdOf(over), std::nullopt);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST_F(AudioBackupServiceTest, UploadAndRestoreRoundTripTheRecordingThroughPrivateTemporaries)
{
    auto backups = serviceOnAccount();
    const QString id = uuid();
    const QString wav = audioDir() + u"/"_s + id + u".wav"_s;
    // makeSpeech returns an error text, and an empty one means success.
    ASSERT_EQ(makeSpeech(wav, u"The backup keeps this recording."_s), QString());
    addNote(id, {.audioPath = wav});
    // The trailing slash matters: without it, a sibling folder whose name merely begins the same
    // way would pass.
    EXPECT_TRUE(AudioBackupService::uploadTemporaryPath(id).startsWith(privateTempDir() + u'/'));
    EXPECT_TRUE(AudioBackupService::downloadTemporaryPath(id).startsWith(privateTempDir() + u'/'));

    ASSERT_TRUE(syncWait(backups->backupNote(noteOf(id))));
    // What the service holds is the sealed recording, not the clear one.
    QByteArray stored;
    QBuffer sink(&stored);
    sink.open(QIODevice::WriteOnly);
    // Downloads through the API instead of restore, which would decrypt the bytes before they
    // could be looked at.
    syncWait(m_api->downloadAudioBackup(m_token, *backupIdOf(id), &sink));
    EXPECT_TRUE(stored.startsWith(AudioCipher::kMagic));

    const QString target = syncWait(audioBackupCachePath(*backupIdOf(id), wav));
    syncWait(backups->restore(noteOf(id), target));
    QFile original(wav);
    QFile restored(target);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), original.readAll());
    // The restored file is the only one left, so the temporaries of both the upload and the
    // download are gone.
    EXPECT_EQ(leftovers(), QStringList{QFileInfo(target).fileName()});
}

TEST_F(AudioBackupServiceTest, AStoredPathInAFolderThatIsGoneIsFoundUnderTheAudioFolder)
{
    auto backups = serviceOnAccount();
    const QString id = recordedNote();
    // The folder in this path does not exist, but its last part, the id plus .m4a, is the file
    // recordedNote wrote to the audio folder. The upload can succeed only if the name is split at
    // the backslash on every platform and then looked up there.
    replicated(u"UPDATE notes SET audio_path = ?1 WHERE id = ?2"_s,
               {u"C:\\Users\\someone\\gone\\"_s + id + u".m4a"_s, id});
    EXPECT_TRUE(syncWait(backups->backupNote(noteOf(id))));
    EXPECT_EQ(listed().size(), 1);
}

TEST_F(AudioBackupServiceTest, NothingToUploadAnswersFalse)
{
    RawHttpServer server;
    auto backups = make(std::make_shared<SyncApi>(server.baseUrl()));
    const QString noAudio = uuid();
    addNote(noAudio);
    const QString missing = uuid();
    addNote(missing, {.audioPath = audioDir() + u"/absent.m4a"_s});
    const QString outside = uuid();
    // This file does exist, so the false answer comes from where it lies, not from a failed open.
    const QString elsewhere = path(u"elsewhere.m4a"_s);
    writeSized(elsewhere, 100);
    addNote(outside, {.audioPath = elsewhere});
    for (const QString &id : {noAudio, missing, outside})
        EXPECT_FALSE(syncWait(backups->backupNote(noteOf(id)))) << id.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AudioBackupServiceTest, AControllerGoneBeforeTheUploadOrBeforeTheRecordLeavesNoBackupIdAndNoTemporary)
{
    RawHttpServer server;
    server.answer("POST", "/orvane/audio/backup", {.body = R"({"id":"ab_1","size":10})"});
    auto backups = make(std::make_shared<SyncApi>(server.baseUrl()));
    const QString first = recordedNote();
    // The session is over before the call, so no POST may be sent.
    m_live = false;
    EXPECT_FALSE(syncWait(backups->backupNote(noteOf(first))));
    EXPECT_EQ(server.count("POST", "/orvane/audio/backup"), 0);

    m_live = true;
    // The session now ends as the POST arrives. The server still answers with ab_1, but that id
    // must not be written to a note whose session is gone.
    server.setOnRequest([this](const RawRequest &) { m_live = false; });
    EXPECT_FALSE(syncWait(backups->backupNote(noteOf(first))));
    EXPECT_EQ(server.count("POST", "/orvane/audio/backup"), 1);
    EXPECT_EQ(backupIdOf(first), std::nullopt);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(AudioBackupServiceTest, RestoresThatCannotCompleteRaiseAndLeaveNoFiles)
{
    // A real sealed recording, then damaged copies of it served by the raw server.
    const QString clear = path(u"clear.m4a"_s);
    writeSized(clear, 5000);
    const QString sealed = path(u"sealed.oab"_s);
    // Sealed with the key derived from kDataKey, the same data key make passes on here. With
    // another key, the damaged cases would fail for the wrong reason.
    syncWait(AudioCipher::encryptFile(sealed, SyncCrypto::hkdf(kDataKey, SyncCrypto::kAudioLabel), clear));
    QFile sealedFile(sealed);
    ASSERT_TRUE(sealedFile.open(QIODevice::ReadOnly));
    const QByteArray box = sealedFile.readAll();
    QByteArray tampered = box;
    // Flipping one bit keeps the length unchanged, so this case cannot be caught by a size check,
    // unlike the truncated one.
    tampered[tampered.size() - 40] = char(tampered[tampered.size() - 40] ^ 0x01);

    struct Case {
        const char *name;
        QString backupId;
        std::optional<QByteArray> served; // none: nothing may be requested
        QString expected;                 // the error text, or empty for any error
    };
    // The two malformed ids must be refused before any request, and with this exact text. The two
    // damaged bodies are downloaded, and any exception will do.
    const QList<Case> cases{
        {"parent step", u"../x"_s, std::nullopt, u"Not a valid backup id: \"../x\""_s},
        {"slash", u"a/b"_s, std::nullopt, u"Not a valid backup id: \"a/b\""_s},
        {"truncated", u"ab_trunc"_s, box.left(box.size() - 100), {}},
        {"tampered", u"ab_tamper"_s, tampered, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server;
        if (c.served)
            server.answer("GET", "/orvane/audio/backup/" + c.backupId.toLatin1(),
                          {.contentType = "application/octet-stream", .body = *c.served});
        auto backups = make(std::make_shared<SyncApi>(server.baseUrl()));
        const QString id = uuid();
        addNote(id, {.audioPath = clear, .audioBackupId = c.backupId});
        const QString target = audioCacheDir() + u"/restored.m4a"_s;
        QDir().mkpath(audioCacheDir());
        try {
            syncWait(backups->restore(noteOf(id), target));
            // ADD_FAILURE records a failure without throwing by default, so the catch below does
            // not swallow it.
            ADD_FAILURE() << "the restore succeeded";
        } catch (const std::exception &error) {
            if (!c.expected.isEmpty()) {
                EXPECT_EQ(QString::fromUtf8(error.what()), c.expected);
            }
        }
        if (!c.served) {
            EXPECT_TRUE(server.requests().isEmpty());
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

TEST_F(AudioBackupServiceTest, SignOutBetweenDownloadAndMoveEndsTheRestoreAndLeavesNoFiles)
{
    auto backups = serviceOnAccount();
    const QString id = recordedNote(3000);
    ASSERT_TRUE(syncWait(backups->backupNote(noteOf(id))));
    // Read after the backup, so that this copy carries the new backup id.
    const Note note = noteOf(id);
    const QString target = syncWait(audioBackupCachePath(*note.audioBackupId, note.audioPath));

    // With the session over from the start, restore stops with the plain "session ended" message.
    m_live = false;
    try {
        syncWait(backups->restore(note, target));
        ADD_FAILURE() << "the restore succeeded";
    } catch (const BackupStateException &error) {
        EXPECT_EQ(error.message(), u"session ended"_s);
    }

    // The check after the download is the one that sees the sign-out.
    RawHttpServer server;
    // Fetches the real sealed bytes so that the raw server can replay them. The file is then
    // intact and the key is right, leaving the ended session as the only reason to fail.
    QByteArray served;
    {
        QBuffer sink(&served);
        sink.open(QIODevice::WriteOnly);
        syncWait(m_api->downloadAudioBackup(m_token, *note.audioBackupId, &sink));
    }
    server.answer("GET", "/orvane/audio/backup/" + note.audioBackupId->toLatin1(),
                  {.contentType = "application/octet-stream", .body = served});
    // The hook ends the session during the download, so m_live must be true again before restore
    // begins. The longer message below proves that the later check stopped it.
    server.setOnRequest([this](const RawRequest &) { m_live = false; });
    m_live = true;
    auto late = make(std::make_shared<SyncApi>(server.baseUrl()));
    try {
        syncWait(late->restore(note, target));
        ADD_FAILURE() << "the restore succeeded";
    } catch (const BackupStateException &error) {
        EXPECT_EQ(error.message(), u"session ended before the restore completed"_s);
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

    Note without = note;
    without.audioBackupId.reset();
    // Live again, so that the missing backup id is what raises the error.
    m_live = true;
    try {
        syncWait(backups->restore(without, target));
        ADD_FAILURE() << "the restore succeeded";
    } catch (const BackupStateException &error) {
        EXPECT_EQ(error.message(), u"note has no audio backup"_s);
    }
}

TEST(AudioBackupPaths, TheCacheExtensionComesFromASafeStoredExtensionElseM4a)
{
    QTemporaryDir root;
    // The roots are shared static state: they point into a temporary folder here and are reset at
    // the end, so that later tests do not inherit them.
    AppFolders::setRootsForTesting(root.filePath(u"data"_s), root.filePath(u"support"_s), root.filePath(u"tmp"_s));
    const QString folder = root.filePath(u"data"_s) + u"/audio_cache/"_s;
    // "flac" is accepted while the six-letter "abcdef" falls back to m4a. In "dir.x/n" the dot
    // belongs to the folder, and "n." has nothing after it, so both fall back too.
    const QList<std::pair<std::optional<QString>, QString>> cases{
        {u"/x/audio/n.wav"_s, u"b1.wav"_s},
        {u"C:\\audio\\n.m4a"_s, u"b1.m4a"_s},
        {u"n.flac"_s, u"b1.flac"_s},
        {u"n.abcdef"_s, u"b1.m4a"_s},
        {u"no-dot"_s, u"b1.m4a"_s},
        {u"dir.x/n"_s, u"b1.m4a"_s},
        {u"n.w/../../e"_s, u"b1.m4a"_s},
        {u"n."_s, u"b1.m4a"_s},
        {std::nullopt, u"b1.m4a"_s},
    };
    for (const auto &[source, name] : cases)
        EXPECT_EQ(syncWait(audioBackupCachePath(u"b1"_s, source)), folder + name)
            << source.value_or(u"none"_s).toStdString();
    // Nothing else in this test creates the folder, so asking for a path must have done it.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The 129-character id fails on length alone. Here a bad id throws, whereas
    // audioBackupCachedCopies answers the same kind of id with an empty list.
    for (const QString &bad : {u"../x"_s, u"a/b"_s, u""_s, QString(129, u'a')})
        EXPECT_THROW(syncWait(audioBackupCachePath(bad)), SyncApiArgumentException) << bad.toStdString();
    AppFolders::resetRootsForTesting();
}

TEST_F(AudioBackupServiceTest, ThePlayableRecordingIsTheKeptOneElseTheRestoredCopy)
{
    const QString kept = recordedNote();
    Note note = noteOf(kept);
    EXPECT_EQ(syncWait(localAudioPathFor(note)), note.audioPath);

    const QString gone = uuid();
    addNote(gone, {.audioPath = u"/elsewhere/"_s + gone + u".wav"_s, .audioBackupId = u"bk_9"_s});
    // A backup id without a file gives no path: the lookup does not download anything.
    EXPECT_EQ(syncWait(localAudioPathFor(noteOf(gone))), std::nullopt);
    // The cached name takes .wav from the note's stored path even though that file is gone, so
    // writer and lookup must pass the same source. The call also creates the folder writeSized
    // needs.
    const QString cached = syncWait(audioBackupCachePath(u"bk_9"_s, noteOf(gone).audioPath));
    writeSized(cached, 10);
    EXPECT_EQ(syncWait(localAudioPathFor(noteOf(gone))), cached);
    EXPECT_TRUE(cached.endsWith(u"/audio_cache/bk_9.wav"_s));

    // A malformed id means no playable file here, not an exception.
    Note unsafe = noteOf(gone);
    unsafe.audioBackupId = u"../bk_9"_s;
    EXPECT_EQ(syncWait(localAudioPathFor(unsafe)), std::nullopt);
}

TEST(AudioBackupSkipReason, FollowsTheLimitThenTheFullStorage)
{
    const qint64 limit = AudioBackupService::kMaxFileBytes;
    struct Case {
        AudioBackupPhase phase;
        qint64 bytes;
        std::optional<AudioBackupSkipReason> reason;
    };
    // The order of the rules shows in the overlaps. A disabled backup gives no reason even at
    // limit + 1; an oversized file in the overCap phase is reported as too large, because waiting
    // for space would not help it; only a 10-byte file there is blamed on the storage.
    const QList<Case> cases{
        {AudioBackupPhase::idle, limit, std::nullopt},
        {AudioBackupPhase::idle, limit + 1, AudioBackupSkipReason::fileTooLarge},
        {AudioBackupPhase::overCap, limit + 1, AudioBackupSkipReason::fileTooLarge},
        {AudioBackupPhase::overCap, 10, AudioBackupSkipReason::storageFull},
        {AudioBackupPhase::disabled, limit + 1, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(audioBackupSkipReason(c.phase, c.bytes), c.reason) << int(c.phase) << ' ' << c.bytes;
}

} // namespace
} // namespace orvane::test
