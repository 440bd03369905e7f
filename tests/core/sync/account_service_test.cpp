// The client and the key hierarchy against the real account service, started as its own process
// (it runs plain SQLite, which must not share a process with the app's SQLCipher).

#include "core/sync/crypto/audio_cipher.h"
#include "core/sync/crypto/recovery_key.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "support/account_service_process.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "sync_api_test_support.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::apiError;
using orvane::test::setClientBuild;

namespace {

// Blocks the test until the coroutine finishes and hands back its result. A failed call's
// exception comes out here too, which is what lets apiError catch it around a wait.
template<typename T> T wait(QCoro::Task<T> task)
{
    return test::syncWait(std::move(task));
}

// Keys, hashes and sealed blobs travel through the API as text. Base64 is plain ASCII, so the
// Latin-1 conversion loses nothing, and the tests reverse it with toLatin1 and fromBase64.
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// What a device holds after registering: the secrets the account flows combine.
struct Account {
    QString email;
    // Random and independent of the password. It leaves this side only encrypted, once under the
    // password's stretched key and once under the recovery wrap key.
    QByteArray dataKey;
    // Kept raw so that a test can derive both the recovery hash and the wrap key from it, as a
    // user holding the key text would.
    QByteArray recoveryKey;
    TokenPair tokens;
};

class SyncApiService : public test::TempDirTest
{
protected:
    // Used both as the service's floor and as the client's own build, so the tests run exactly at
    // the limit: 40 is accepted and 39 is refused.
    static constexpr int kMinClientBuild = 40;

    // The order matters: the service keeps its files under the fixture's folder, and the client
    // needs the base URL of a service that is already running.
    void SetUp() override
    {
        TempDirTest::SetUp();
        setClientBuild(QString::number(kMinClientBuild));
        m_service = std::make_unique<test::AccountServiceProcess>(
            path(u"service"_s),
            QStringList{u"--min-client-build"_s, QString::number(kMinClientBuild)});
        QString error;
        // A fatal failure here skips the test body, but TearDown still runs, with m_api left null.
        ASSERT_TRUE(m_service->start(&error)) << error.toStdString();
        m_api = std::make_unique<SyncApi>(m_service->baseUrl());
    }

    // The client goes before the service it talks to. A non-zero exit fails the test and prints
    // the service's log, and the build is set back because setClientBuild changes state that
    // outlives the fixture.
    void TearDown() override
    {
        m_api.reset();
        if (m_service) {
            EXPECT_EQ(m_service->stop(), 0) << m_service->log().toStdString();
        }
        setClientBuild(u"0"_s);
    }

    QString mailedCode(const QString &email)
    {
        wait(m_api->startEmailVerification(email));
        return m_service->latestCode(SyncCrypto::normalizeEmail(email));
    }

    // Registration as the account flow does it: every secret derived or drawn on this side.
    Account registerAccount(const QString &email, const QString &password)
    {
        Account account{email, SyncCrypto::randomKey(), SyncCrypto::randomKey(), {}};
        // The password yields one master key, which splits in two: the stretched key seals the
        // data key, while the auth hash proves the password to the service. Only the hash is sent.
        const QByteArray master = wait(SyncCrypto::deriveMasterKey(email, password));
        const QByteArray stretched = wait(SyncCrypto::deriveStretchedKey(master));
        const QByteArray recoveryWrap
            = wait(SyncCrypto::deriveRecoveryWrapKey(account.recoveryKey));
        // The list is positional and nearly every value is a string, so two swapped entries would
        // still compile. Order: email, auth hash, KDF parameters, data key under the password,
        // data key under the recovery key, recovery hash, mailed code.
        const AccountKeys keys{
            email,
            base64(wait(SyncCrypto::deriveAuthHash(master))),
            KdfParams{}.toJsonText(),
            base64(wait(SyncCrypto::encrypt(stretched, account.dataKey))),
            base64(wait(SyncCrypto::encrypt(recoveryWrap, account.dataKey))),
            base64(wait(SyncCrypto::deriveRecoveryAuthHash(account.recoveryKey))),
            mailedCode(email),
        };
        account.tokens = wait(m_api->registerAccount(keys));
        return account;
    }

    // Repeats the derivation used at registration, so the result matches the stored hash only if
    // the password is the same and the email counts as the same address.
    QString authHash(const QString &email, const QString &password)
    {
        const QByteArray master = wait(SyncCrypto::deriveMasterKey(email, password));
        return base64(wait(SyncCrypto::deriveAuthHash(master)));
    }

    std::unique_ptr<test::AccountServiceProcess> m_service;
    std::unique_ptr<SyncApi> m_api;
};

} // namespace

// One account goes through its whole life, and each stage uses tokens or keys from earlier ones,
// so the steps can't be reordered.
TEST_F(SyncApiService, RegisterSignInChangePasswordRecoverAndDelete)
{
    const Account account = registerAccount(u"Someone@Example.com"_s, u"first password"_s);
    EXPECT_FALSE(account.tokens.token.isEmpty());
    EXPECT_FALSE(account.tokens.refreshToken.isEmpty());
    EXPECT_FALSE(account.tokens.syncEpoch.isEmpty());

    // Differs from the registered spelling in case and outer spaces. Sign-in and decryption
    // succeed only if the service and the key derivation both treat the two as one address.
    const QString email = u" someone@example.COM "_s;
    const LoginResult login = wait(m_api->login(email, authHash(email, u"first password"_s)));
    EXPECT_EQ(login.syncEpoch, account.tokens.syncEpoch);
    const QByteArray master = wait(SyncCrypto::deriveMasterKey(email, u"first password"_s));
    const QByteArray stretched = wait(SyncCrypto::deriveStretchedKey(master));
    // decrypt and open take the ciphertext first and the key second, while encrypt and seal take
    // the key first.
    EXPECT_EQ(
        wait(SyncCrypto::decrypt(QByteArray::fromBase64(login.protectedDek.toLatin1()), stretched)),
        account.dataKey);

    SyncApiException error
        = apiError([&] { wait(m_api->login(email, authHash(email, u"wrong"_s))); });
    EXPECT_EQ(error.status(), 401);

    const TokenPair refreshed = wait(m_api->refresh(login.refreshToken));
    EXPECT_FALSE(refreshed.token.isEmpty());
    // Refreshing rotates the refresh token, so a client has to store the new one.
    EXPECT_NE(refreshed.refreshToken, login.refreshToken);

    // Password change: the data key in memory sealed under the new stretched key.
    const QByteArray newMaster = wait(SyncCrypto::deriveMasterKey(email, u"second password"_s));
    const QByteArray newStretched = wait(SyncCrypto::deriveStretchedKey(newMaster));
    // The new hash and the newly wrapped data key go in one call, so the password that signs in is
    // also the one that unwraps. The data key itself stays the same.
    const TokenPair changed = wait(
        m_api->changePassword(refreshed.token, base64(wait(SyncCrypto::deriveAuthHash(newMaster))),
                              base64(wait(SyncCrypto::encrypt(newStretched, account.dataKey)))));
    EXPECT_FALSE(changed.token.isEmpty());
    error = apiError([&] { wait(m_api->login(email, authHash(email, u"first password"_s))); });
    EXPECT_EQ(error.status(), 401);

    // Recovery from the key text the user kept, typed back with spaces.
    const QString typed = encodeRecoveryKey(account.recoveryKey).replace(u'.', u' ');
    const QByteArray recoveryKey = decodeRecoveryKey(typed);
    // The password change sent no recovery values, so the wrap made at registration must still
    // open to the same data key.
    const RecoverResult recovered = wait(
        m_api->recover(email, base64(wait(SyncCrypto::deriveRecoveryAuthHash(recoveryKey)))));
    const QByteArray recoveryWrap = wait(SyncCrypto::deriveRecoveryWrapKey(recoveryKey));
    EXPECT_EQ(wait(SyncCrypto::decrypt(
                  QByteArray::fromBase64(recovered.protectedDekRecovery.toLatin1()), recoveryWrap)),
              account.dataKey);

    const QByteArray newRecovery = SyncCrypto::randomKey();
    wait(m_api->updateRecoveryKey(
        recovered.token, base64(wait(SyncCrypto::deriveRecoveryAuthHash(newRecovery))),
        base64(wait(SyncCrypto::encrypt(wait(SyncCrypto::deriveRecoveryWrapKey(newRecovery)),
                                        account.dataKey)))));
    // recoveryKey is still the old key here, and replacing it must end its use.
    error = apiError([&] {
        wait(m_api->recover(email, base64(wait(SyncCrypto::deriveRecoveryAuthHash(recoveryKey)))));
    });
    EXPECT_EQ(error.status(), 401);

    wait(m_api->signOut(recovered.refreshToken));
    error = apiError([&] { wait(m_api->refresh(recovered.refreshToken)); });
    EXPECT_EQ(error.status(), 401);

    const QString currentHash = authHash(email, u"second password"_s);
    const LoginResult again = wait(m_api->login(email, currentHash));
    // The session is valid but the password is wrong, hence 403 and not 401. The account must
    // survive this, since the next call deletes it with the right hash.
    error = apiError([&] { wait(m_api->deleteAccount(again.token, authHash(email, u"x"_s))); });
    EXPECT_EQ(error.status(), 403);
    EXPECT_EQ(error.error(), u"invalid_password"_s);
    wait(m_api->deleteAccount(again.token, currentHash));
    error = apiError([&] { wait(m_api->login(email, currentHash)); });
    EXPECT_EQ(error.status(), 401);
}

TEST_F(SyncApiService, RegistrationRefusalsCarryTheServiceCodes)
{
    registerAccount(u"taken@example.com"_s, u"pw"_s);
    // Single letters stand in for the key material, because only the address matters here. The
    // code is freshly mailed, so the refusal can't be put down to a bad code.
    AccountKeys keys{u"taken@example.com"_s,
                     u"h"_s,
                     KdfParams{}.toJsonText(),
                     u"p"_s,
                     u"q"_s,
                     u"r"_s,
                     mailedCode(u"taken@example.com"_s)};
    SyncApiException error = apiError([&] { wait(m_api->registerAccount(keys)); });
    EXPECT_EQ(error.status(), 409);
    EXPECT_EQ(error.error(), u"email_registered"_s);

    keys.email = u"new@example.com"_s;
    keys.code = u"000000"_s;
    // Leaves a real code pending for the new address and ignores it, so the refusal concerns a
    // wrong code and not an absent one.
    mailedCode(keys.email);
    error = apiError([&] { wait(m_api->registerAccount(keys)); });
    EXPECT_EQ(error.status(), 400);
    EXPECT_EQ(error.error(), u"invalid_code"_s);
}

TEST_F(SyncApiService, ChangesetsSnapshotsAndSettingsRoundTrip)
{
    const Account account = registerAccount(u"sync@example.com"_s, u"pw"_s);
    const QString token = account.tokens.token;
    const QByteArray sek = wait(SyncCrypto::deriveSek(account.dataKey));

    const QString first = base64(SyncCrypto::seal(sek, "changeset one"));
    const qint64 cursor1 = wait(m_api->push(token, u"device-a"_s, first, u"Desk"_s));
    const qint64 cursor2
        = wait(m_api->push(token, u"device-b"_s, base64(SyncCrypto::seal(sek, "two"))));
    EXPECT_GT(cursor2, cursor1);

    // Naming device-b leaves out its own push, so only the first changeset returns although both
    // lie after cursor 0.
    PullPage page = wait(m_api->pull(token, 0, u"device-b"_s));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].cursor, cursor1);
    EXPECT_EQ(SyncCrypto::open(QByteArray::fromBase64(page.items[0].ciphertext.toLatin1()), sek),
              "changeset one");
    EXPECT_FALSE(page.hasMore || page.bootstrapRequired);
    // The cursor is an exclusive lower bound: asking from cursor1 returns just the second item.
    page = wait(m_api->pull(token, cursor1));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0].cursor, cursor2);

    EXPECT_FALSE(wait(m_api->getBootstrap(token, u"device-a"_s)).has_value());
    EXPECT_TRUE(wait(m_api->pushSnapshot(token, u"device-a"_s, cursor2, u"snap"_s)));
    // A snapshot at a cursor already covered is turned down with false, not with an exception.
    EXPECT_FALSE(wait(m_api->pushSnapshot(token, u"device-a"_s, cursor2, u"snap"_s)));
    const auto snapshot = wait(m_api->getBootstrap(token, u"device-a"_s));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->cursor, cursor2);
    EXPECT_EQ(snapshot->ciphertext, u"snap"_s);
    // A device already at the snapshot's cursor has nothing to gain from it and gets no value.
    EXPECT_FALSE(wait(m_api->getBootstrap(token, u"device-a"_s, cursor2)).has_value());

    EXPECT_FALSE(wait(m_api->getSettings(token)).has_value());
    wait(m_api->putSettings(token, u"c2V0dGluZ3M="_s));
    EXPECT_EQ(wait(m_api->getSettings(token)), std::optional<QString>(u"c2V0dGluZ3M="_s));

    // The build header reaches the service: an older client is refused with 426.
    setClientBuild(QString::number(kMinClientBuild - 1));
    const SyncApiException error = apiError([&] { wait(m_api->pull(token, 0)); });
    EXPECT_EQ(error.status(), 426);
    EXPECT_EQ(error.error(), u"client_outdated"_s);
    // The build is checked before the token: the same bad token gives 426 from build 39 and 401
    // from build 40.
    EXPECT_EQ(apiError([&] { wait(m_api->pull(u"not-a-token"_s, 0)); }).status(), 426);
    setClientBuild(QString::number(kMinClientBuild));
    EXPECT_EQ(apiError([&] { wait(m_api->pull(u"not-a-token"_s, 0)); }).status(), 401);
}

TEST_F(SyncApiService, EncryptedRecordingAndAttachmentBackupsRoundTrip)
{
    const Account account = registerAccount(u"backup@example.com"_s, u"pw"_s);
    const QString token = account.tokens.token;
    const QByteArray audioKey = wait(SyncCrypto::deriveAudioKey(account.dataKey));

    // 65539 bytes, just past 64 KiB, so the length is not a round block size. The pattern repeats
    // every 253 bytes, so offset 65536 holds 9 where offset 0 holds 0, and misplaced blocks would
    // show.
    QByteArray recording(64 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < recording.size(); ++i)
        recording[i] = char(i % 253);
    {
        // The inner scope closes the file, which flushes it before encryption reads it. The
        // download below does the same.
        QFile clear(path(u"note-7.m4a"_s));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        clear.write(recording);
    }
    // The destination comes first and the source last, here and in decryptFile.
    wait(AudioCipher::encryptFile(path(u"note-7.oab"_s), audioKey, path(u"note-7.m4a"_s)));
    const BackupUpload upload
        = wait(m_api->uploadAudioBackup(token, u"note-7"_s, path(u"note-7.oab"_s)));
    EXPECT_EQ(upload.size, QFileInfo(path(u"note-7.oab"_s)).size());

    QList<BackupItem> items = wait(m_api->listAudioBackups(token));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, upload.id);
    EXPECT_EQ(items[0].noteId, u"note-7"_s);

    {
        QFile sink(path(u"download.oab"_s));
        ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
        wait(m_api->downloadAudioBackup(token, upload.id, &sink));
    }
    wait(AudioCipher::decryptFile(path(u"restored.m4a"_s), audioKey, path(u"download.oab"_s)));
    QFile restored(path(u"restored.m4a"_s));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 64 KiB buffers.
    EXPECT_TRUE(restored.readAll() == recording);

    wait(m_api->deleteAudioBackup(token, upload.id));
    EXPECT_TRUE(wait(m_api->listAudioBackups(token)).isEmpty());
    QFile again(path(u"again.oab"_s));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    const SyncApiException gone
        = apiError([&] { wait(m_api->downloadAudioBackup(token, upload.id, &again)); });
    EXPECT_EQ(gone.status(), 404);
    EXPECT_EQ(gone.error(), u"not_found"_s);

    const QByteArray attachmentKey = wait(SyncCrypto::deriveAttachmentKey(account.dataKey));
    // The caller picks an attachment's id, whereas a recording's id is taken from the upload's
    // reply.
    const QString attachmentId = u"0123456789abcdef0123456789abcdef"_s;
    const QByteArray image = "\x89PNG fake image bytes";
    wait(m_api->uploadAttachment(token, attachmentId, u"note-7"_s,
                                 SyncCrypto::seal(attachmentKey, image)));
    items = wait(m_api->listAttachments(token));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, attachmentId);
    // The listed size is that of the sealed bytes: sealing adds 28, so the 21-byte image counts as
    // 49.
    EXPECT_EQ(items[0].size, image.size() + 28);
    EXPECT_EQ(SyncCrypto::open(wait(m_api->downloadAttachment(token, attachmentId)), attachmentKey),
              image);
    wait(m_api->deleteAttachment(token, attachmentId));
    EXPECT_TRUE(wait(m_api->listAttachments(token)).isEmpty());
}

TEST_F(SyncApiService, FeedbackWithAndWithoutTheOptionalValues)
{
    const Account account = registerAccount(u"fb@example.com"_s, u"pw"_s);
    EXPECT_NO_THROW(wait(m_api->submitFeedback(account.tokens.token, u"bug"_s, u"It broke"_s)));
    EXPECT_NO_THROW(wait(m_api->submitFeedback(account.tokens.token, u"idea"_s, u"More"_s,
                                               u"1.0.0+40"_s, u"linux"_s, u"log text"_s)));
    // Feedback needs a valid session as well.
    EXPECT_EQ(apiError([&] { wait(m_api->submitFeedback(u"bad"_s, u"bug"_s, u"x"_s)); }).status(),
              401);
}
