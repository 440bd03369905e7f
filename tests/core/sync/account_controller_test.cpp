// The account controller: the account flows against the real account service, token refresh and
// the start-up read on the raw test server, and one session kept in a real system keyring.

#include "account_test_support.h"
#include "core/app/app_folders.h"
#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/recovery_key.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/sync/sync_store.h"
#include "platform/secure/libsecret_secure_store.h"
#include "platform/text/json.h"
#include "platform/time/fake_time.h"
#include "raw_http_server.h"
#include "support/private_keyring.h"
#include "support/qt_printers.h"
#include "sync_api_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::AccountDevice;
using orvane::test::apiError;
using orvane::test::syncWait;

namespace {

// Has 32 bytes, the length a stored data key must decode to; a shorter one is refused as
// unreadable.
const QByteArray kDataKey(32, '\x5a');

// Builds the session record in the form the controller stores, so that a test can place one
// without signing in.
QString sessionText(const QString &token, const QString &refreshToken, const QString &email)
{
    Json session = Json::object();
    session["token"] = token.toStdString();
    session["refreshToken"] = refreshToken.toStdString();
    session["email"] = email.toStdString();
    return QString::fromStdString(session.dump());
}

// Reads the stored record, not the controller's memory, so the checks see what the next start
// would find. Call it only while a session record exists.
Json sessionOf(const AccountDevice &device)
{
    return Json::parse(device.records().value(AccountController::sessionKey()).toStdString());
}

// Returns the message of the expected exception. Any other standard exception, or none at all, is
// recorded as a failure and gives an empty text, so the caller's comparison fails too. The wait
// has to be inside the call, or the exception would be thrown outside this try.
QString stateError(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AccountStateException &error) {
        return error.message();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "expected a state error, got " << error.what();
        return {};
    }
    ADD_FAILURE() << "expected a state error, nothing thrown";
    return {};
}

void writeFile(const QString &file, const QByteArray &bytes = "x")
{
    // Opening a file for writing does not create its folder, so the folder is made first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // A fatal assertion leaves only this helper; the calling test carries on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
}

// Fails every write of the session record, as a keyring that locks between two writes would.
class SessionWriteFailingStore : public InMemorySecureStore
{
public:
    using InMemorySecureStore::InMemorySecureStore;
    QCoro::Task<void> write(QString key, QString value) override
    {
        // Only the session record is refused. The data key can still be written, which is how a
        // store could end up holding one new record and one old one.
        if (key == AccountController::sessionKey())
            throw SecureStoreException(u"The keyring is locked."_s);
        auto writing = InMemorySecureStore::write(key, value);
        co_await writing;
    }
};

// Adds a server with scripted answers to the shared account fixture. Tests that call startService
// talk to the real account service; those that pass m_raw's address decide each answer themselves
// and can count the requests.
class AccountControllerTest : public test::AccountTest
{
protected:
    // The library as a signed-in device has it: a notebook with a note, and media files.
    void fillDevice()
    {
        // Exactly one note is created, so a later count of 1 means the notes were kept and 0 means
        // they were wiped.
        const QString notebookId = createNotebook(u"Work"_s);
        create(u"Plan"_s, {u"text"_s}, notebookId);
        writeImage();
        // A recording and a cached recording lie in different folders, and a wipe has to clear
        // both.
        writeFile(audioDir() + u"/n1.m4a"_s);
        writeFile(audioCacheDir() + u"/b1.m4a"_s);
    }
    void expectWiped()
    {
        const auto notebooks = syncWait(repo().getNotebooks());
        // A wiped library is expected to hold one notebook, not zero.
        ASSERT_EQ(notebooks.size(), 1);
        EXPECT_EQ(syncWait(repo().getAllNotesCount()), 0);
        // Files are checked on disk as well, because empty tables do not show that the media is
        // gone.
        EXPECT_TRUE(QDir(attachmentsDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
        EXPECT_FALSE(QFile::exists(audioDir() + u"/n1.m4a"_s));
        EXPECT_FALSE(QFile::exists(audioCacheDir() + u"/b1.m4a"_s));
    }
    static void fillWatermarks(Preferences &preferences)
    {
        // The numbers themselves do not matter; hasWatermarks asks only whether the keys exist.
        preferences.setInt(SyncStore::cursorKey(), 7);
        preferences.setInt(SyncStore::pushCursorKey(), 5);
        preferences.setBool(SyncStore::firstDoneKey(), true);
    }
    static bool hasWatermarks(const Preferences &preferences)
    {
        // True as soon as one of the three keys is left. Expecting false therefore proves that all
        // are gone, while expecting true proves only that at least one remains.
        return preferences.containsKey(SyncStore::cursorKey()) || preferences.containsKey(SyncStore::pushCursorKey())
            || preferences.containsKey(SyncStore::firstDoneKey());
    }
    int refreshRequests() const
    {
        // Counts from the start of the server, so a test with several cases must subtract the
        // count taken before each one.
        int count = 0;
        for (const auto &request : m_raw.requests())
            count += request.target == "/orvane/auth/refresh" ? 1 : 0;
        return count;
    }
    // A device signed in, from stored records, on the raw server.
    AccountDevice &storedDevice(const QString &token, const QString &refreshToken = u"R1"_s)
    {
        // Both records have to be written before hydrate reads them, since a device with only one
        // of them starts signed out.
        AccountDevice &on = device(m_raw.baseUrl());
        const QString session = sessionText(token, refreshToken, u"t@example.com"_s);
        syncWait(on.secure->write(AccountController::sessionKey(), session));
        syncWait(on.secure->write(AccountController::dataKeyKey(), QString::fromLatin1(kDataKey.toBase64())));
        EXPECT_EQ(on.hydrate(), AccountState::signedInState(u"t@example.com"_s));
        return on;
    }
    void answerRefresh(const QString &token, std::optional<QString> refreshToken = u"R2"_s)
    {
        Json answer = Json::object();
        answer["token"] = token.toStdString();
        // With no value the member is left out of the answer altogether, which is not the same as
        // sending an empty string.
        if (refreshToken)
            answer["refreshToken"] = refreshToken->toStdString();
        answer["syncEpoch"] = "e";
        m_raw.answer("POST", "/orvane/auth/refresh", {.body = QByteArray::fromStdString(answer.dump())});
    }
    // Reads the replaceable clock, so token expiries built from it follow the fake time a test
    // sets. Micros are divided by a million because expiry is counted in seconds.
    qint64 nowSeconds() const { return Clock::current().nowMicros() / 1'000'000; }

    test::RawHttpServer m_raw;
};

} // namespace

TEST_F(AccountControllerTest, SignUpThenSignInOnAnotherDeviceOpensTheSameDataKey)
{
    startService();
    AccountDevice &first = device();
    // Until hydrate has read the store the state is unknown, which is kept apart from signed out.
    EXPECT_EQ(first.state(), AccountState::unknownState());
    EXPECT_EQ(first.hydrate(), AccountState::signedOutState());

    const QString key = signUp(first, u" A@B.CO "_s, u"correct horse"_s);
    // A key of 32 bytes takes 43 base64url characters without padding (256 / 6, rounded up), which
    // leaves ten of the 53 for separators.
    EXPECT_EQ(key.size(), 53);
    EXPECT_EQ(decodeRecoveryKey(key).size(), 32);
    EXPECT_EQ(first.state(), AccountState::signedInState(u" A@B.CO "_s));
    const QByteArray dataKey = first.account().dataKey().value_or(QByteArray());
    ASSERT_EQ(dataKey.size(), 32);
    const Json session = sessionOf(first);
    std::vector<std::string> names;
    for (const auto &member : session.items())
        names.push_back(member.key());
    // The whole list of names is compared, so a further value added to the stored record fails
    // here.
    EXPECT_EQ(names, (std::vector<std::string>{"token", "refreshToken", "email"}));
    EXPECT_EQ(session["token"], first.account().accessToken()->toStdString());
    EXPECT_EQ(first.records().value(AccountController::dataKeyKey()), QString::fromLatin1(dataKey.toBase64()));
    EXPECT_EQ(first.preferences->getString(SyncStore::accountKey()), SyncStore::accountIdentity(u"a@b.co"_s));

    // The address typed another way derives the same hashes; a wrong password stays signed out.
    AccountDevice &second = device();
    second.hydrate();
    EXPECT_EQ(apiError([&] { syncWait(second.account().signIn(u"a@b.co"_s, u"wrong horse"_s)); }).status(), 401);
    EXPECT_EQ(second.state(), AccountState::signedOutState());
    // A refused sign-in must leave nothing in the store.
    EXPECT_TRUE(second.records().isEmpty());
    syncWait(second.account().signIn(u"a@b.co"_s, u"correct horse"_s));
    EXPECT_EQ(second.state(), AccountState::signedInState(u"a@b.co"_s));
    // The second device was never handed the data key. It gets the same one by signing in with the
    // password, and without that it could not read what the first device encrypted.
    EXPECT_EQ(second.account().dataKey(), dataKey);
    EXPECT_EQ(second.preferences->getString(SyncStore::accountKey()),
              first.preferences->getString(SyncStore::accountKey()));
    EXPECT_EQ(second.preferences->getString(SyncStore::accountEpochKey()),
              first.preferences->getString(SyncStore::accountEpochKey()));
    EXPECT_TRUE(logText().contains(u" account.signin\n"_s));

    // The next start of the first device restores the session without asking the service.
    AccountDevice &restarted = device(u"http://127.0.0.1:1/orvane"_s, first.secure);
    // Nothing is expected to answer at this device's address, so the signed-in state can come only
    // from the stored records.
    EXPECT_EQ(restarted.hydrate(), AccountState::signedInState(u" A@B.CO "_s));
    EXPECT_EQ(restarted.account().dataKey(), dataKey);
    EXPECT_EQ(restarted.account().accessToken(), first.account().accessToken());

    // No secret reaches the log.
    const QString log = logText();
    EXPECT_FALSE(log.contains(u"correct horse"_s));
    EXPECT_FALSE(log.contains(*first.account().accessToken()));
    EXPECT_FALSE(log.contains(key));
}

TEST_F(AccountControllerTest, RecoveringWithTheTypedKeyAndChangingThePasswordKeepTheAccount)
{
    startService();
    const QString email = u"r@example.com"_s;
    AccountDevice &original = device();
    original.hydrate();
    const QString key = signUp(original, email, u"old password"_s);

    AccountDevice &recovered = device();
    recovered.hydrate();
    // Types the key the way a person might copy it: spaces for the points in the first 20
    // characters, a line break in the middle and spaces around it.
    const QString typed = u"  "_s + key.left(20).replace(u'.', u' ') + u"\n"_s + key.mid(20) + u" "_s;
    syncWait(recovered.account().recover(email, u"new password"_s, typed));
    EXPECT_EQ(recovered.state(), AccountState::signedInState(email));
    // Recovery sets a new password but brings back the same data key, so notes encrypted earlier
    // stay readable.
    EXPECT_EQ(recovered.account().dataKey(), original.account().dataKey());
    // The stored pair is the one of the password change, and it refreshes.
    Json session = sessionOf(recovered);
    EXPECT_EQ(session["token"], recovered.account().accessToken()->toStdString());
    SyncApi api(service().baseUrl());
    // Asking the service directly shows that the stored refresh token is accepted, not just
    // present.
    const TokenPair refreshed = syncWait(api.refresh(QString::fromStdString(session["refreshToken"])));
    EXPECT_FALSE(refreshed.token.isEmpty());

    AccountDevice &other = device();
    other.hydrate();
    EXPECT_EQ(apiError([&] { syncWait(other.account().signIn(email, u"old password"_s)); }).status(), 401);
    syncWait(other.account().signIn(email, u"new password"_s));

    // Copied before the password change, because the stored record is overwritten by it.
    const std::string before = sessionOf(other)["refreshToken"];
    syncWait(other.account().changePassword(u"newest password"_s));
    session = sessionOf(other);
    EXPECT_EQ(session["token"], other.account().accessToken()->toStdString());
    EXPECT_NE(session["refreshToken"], before);
    EXPECT_EQ(session["email"], email.toStdString());
    // There is no result to compare; a refused token would throw and fail the test.
    syncWait(api.refresh(QString::fromStdString(session["refreshToken"])));

    AccountDevice &last = device();
    last.hydrate();
    EXPECT_EQ(apiError([&] { syncWait(last.account().signIn(email, u"new password"_s)); }).status(), 401);
    syncWait(last.account().signIn(email, u"newest password"_s));
    // After a recovery and a further password change the data key is still the first one.
    EXPECT_EQ(last.account().dataKey(), original.account().dataKey());

    // A key that is not base64url is refused before anything is sent or stored.
    AccountDevice &typo = device();
    typo.hydrate();
    // The format error, and not an answer from the service, shows that the key was checked on the
    // device.
    EXPECT_THROW(syncWait(typo.account().recover(email, u"x"_s, u"not*a*key"_s)), RecoveryKeyFormatException);
    EXPECT_TRUE(typo.records().isEmpty());
}

TEST_F(AccountControllerTest, ANewRecoveryKeyRetiresTheOldOne)
{
    startService();
    const QString email = u"k@example.com"_s;
    AccountDevice &owner = device();
    owner.hydrate();
    const QString oldKey = signUp(owner, email, u"password"_s);
    // The call returns the new key, and from then on the service answers the old one with 401.
    const QString newKey = syncWait(owner.account().regenerateRecoveryKey());
    EXPECT_NE(newKey, oldKey);

    AccountDevice &other = device();
    other.hydrate();
    EXPECT_EQ(apiError([&] { syncWait(other.account().recover(email, u"p2"_s, oldKey)); }).status(), 401);
    EXPECT_EQ(other.state(), AccountState::signedOutState());
    // The same request succeeds with the new key, so the refusal above was due to the key and not
    // to the address or password.
    syncWait(other.account().recover(email, u"p2"_s, newKey));
    EXPECT_EQ(other.account().dataKey(), owner.account().dataKey());
}

TEST_F(AccountControllerTest, ResettingStartsTheAccountOverAndBacksEverythingUpAgain)
{
    startService();
    const QString email = u"reset@example.com"_s;
    AccountDevice &owner = device();
    owner.hydrate();
    const QString oldKey = signUp(owner, email, u"forgotten"_s);
    // Taken before the reset so that the change of epoch can be seen afterwards.
    const QString oldEpoch = owner.preferences->getString(SyncStore::accountEpochKey()).value_or(QString());
    fillWatermarks(*owner.preferences);

    const QString notebookId = createNotebook(u"Work"_s);
    const QString noteId = create(u"Plan"_s, {u"text"_s}, notebookId);
    // The note's audio and the image are marked as already backed up. The reset has to clear both
    // marks, or these files would be skipped when the new account is filled.
    syncWait(repo().setAudioBackup(noteId, u"backup-1"_s, 10));
    const QString imageId = writeImage();
    indexRow(imageId, noteId);
    syncWait(repo().setAttachmentBackedUp(imageId, 99));

    syncWait(owner.account().startEmailVerification(email));
    // The reset needs the code sent by e-mail, so verification has to be started first; the
    // service's newest code for this address is then read back.
    const QString newKey
        = syncWait(owner.account().resetAccount(service().latestCode(email), email, u"fresh start"_s));
    EXPECT_NE(newKey, oldKey);
    EXPECT_EQ(owner.state(), AccountState::signedInState(email));
    // The watermarks describe what the old account had received. Kept after the reset, they would
    // make sync leave out changes the emptied account does not have.
    EXPECT_FALSE(hasWatermarks(*owner.preferences));
    EXPECT_NE(owner.preferences->getString(SyncStore::accountEpochKey()), oldEpoch);
    EXPECT_TRUE(scalar(u"SELECT audio_backup_id FROM notes WHERE id = ?1"_s, {noteId}).isNull());
    EXPECT_TRUE(scalar(u"SELECT backed_up_at FROM attachments WHERE id = ?1"_s, {imageId}).isNull());

    AccountDevice &other = device();
    other.hydrate();
    // The old password no longer opens the account, while the new one gives another device the
    // owner's present data key.
    EXPECT_EQ(apiError([&] { syncWait(other.account().signIn(email, u"forgotten"_s)); }).status(), 401);
    syncWait(other.account().signIn(email, u"fresh start"_s));
    EXPECT_EQ(other.account().dataKey(), owner.account().dataKey());
}

TEST_F(AccountControllerTest, DeletingWithAWrongPasswordKeepsTheAccount)
{
    startService();
    const QString email = u"d@example.com"_s;
    AccountDevice &owner = device();
    owner.hydrate();
    signUp(owner, email, u"right"_s);
    fillDevice();

    const SyncApiException refused = apiError([&] { syncWait(owner.account().deleteAccount(u"wrong"_s)); });
    EXPECT_EQ(refused.error(), u"invalid_password"_s);
    EXPECT_EQ(owner.state(), AccountState::signedInState(email));
    // The flag must not stay behind after a refusal, because the next start would take it for an
    // unfinished sign-out and wipe the device.
    EXPECT_FALSE(owner.preferences->containsKey(AccountController::signOutPendingKey()));
    // The two records are the session and the data key.
    EXPECT_EQ(owner.records().size(), 2);
    EXPECT_EQ(syncWait(repo().getAllNotesCount()), 1);

    syncWait(owner.account().deleteAccount(u"right"_s));
    EXPECT_EQ(owner.state(), AccountState::signedOutState());
    EXPECT_TRUE(owner.records().isEmpty());
    EXPECT_FALSE(owner.preferences->containsKey(AccountController::signOutPendingKey()));
    expectWiped();
    EXPECT_TRUE(logText().contains(u" account.delete\n"_s));
    AccountDevice &other = device();
    other.hydrate();
    // Even the right password is now answered with 401, since the account is gone.
    EXPECT_EQ(apiError([&] { syncWait(other.account().signIn(email, u"right"_s)); }).status(), 401);
}

TEST_F(AccountControllerTest, SignOutWipesTheDeviceAndEndsTheServiceSession)
{
    startService();
    AccountDevice &owner = device();
    owner.hydrate();
    signUp(owner, u"o@example.com"_s, u"password"_s);
    // Read before signing out, because the sign-out removes the record that holds it.
    const QString refreshToken = QString::fromStdString(sessionOf(owner)["refreshToken"]);
    fillWatermarks(*owner.preferences);
    fillDevice();

    syncWait(owner.account().signOut());
    EXPECT_EQ(owner.state(), AccountState::signedOutState());
    EXPECT_EQ(owner.account().accessToken(), std::nullopt);
    EXPECT_EQ(owner.account().dataKey(), std::nullopt);
    EXPECT_TRUE(owner.records().isEmpty());
    EXPECT_FALSE(hasWatermarks(*owner.preferences));
    // The sync watermarks go, but the note of which account this device last used stays.
    EXPECT_TRUE(SyncStore::hasAccount(*owner.preferences));
    EXPECT_FALSE(owner.preferences->containsKey(AccountController::signOutPendingKey()));
    expectWiped();
    EXPECT_TRUE(logText().contains(u" account.signout\n"_s));
    SyncApi api(service().baseUrl());
    // The refresh token saved earlier is now refused, so the session ended at the service and not
    // only on the device.
    EXPECT_EQ(apiError([&] { syncWait(api.refresh(refreshToken)); }).status(), 401);
    EXPECT_EQ(stateError([&] { syncWait(owner.account().freshToken()); }), u"not signed in"_s);
}

TEST_F(AccountControllerTest, AnInterruptedSignOutIsFinishedAtTheNextStart)
{
    startService();
    AccountDevice &crashed = device();
    crashed.hydrate();
    signUp(crashed, u"h@example.com"_s, u"password"_s);
    // Kept from the first device so that the end of its service session can be checked after the
    // restart.
    const QString refreshToken = QString::fromStdString(sessionOf(crashed)["refreshToken"]);
    fillDevice();
    // The last run set the flag and stopped before the sign-out completed.
    crashed.preferences->setBool(AccountController::signOutPendingKey(), true);

    AccountDevice &next = device({}, crashed.secure, crashed.preferences);
    // Seeing the flag, hydrate finishes the sign-out instead of restoring the session, although
    // both records are still readable.
    EXPECT_EQ(next.hydrate(), AccountState::signedOutState());
    EXPECT_TRUE(logText().contains(u" account.heal interrupted sign-out\n"_s));
    EXPECT_TRUE(next.records().isEmpty());
    EXPECT_FALSE(next.preferences->containsKey(AccountController::signOutPendingKey()));
    expectWiped();
    SyncApi api(service().baseUrl());
    // Finishing the sign-out includes telling the service, for which the stored refresh token is
    // needed; the records can be removed only after it has been read.
    EXPECT_EQ(apiError([&] { syncWait(api.refresh(refreshToken)); }).status(), 401);

    // Without a session record there is nothing to tell the service; the wipe still happens.
    fillDevice();
    // These preferences hold the flag and nothing else, and the device gets no store from an
    // earlier run, so there is no session to end.
    auto flagged = std::make_shared<InMemoryPreferences>();
    flagged->setBool(AccountController::signOutPendingKey(), true);
    AccountDevice &bare = device(u"http://127.0.0.1:1/orvane"_s, nullptr, flagged);
    EXPECT_EQ(bare.hydrate(), AccountState::signedOutState());
    EXPECT_FALSE(flagged->containsKey(AccountController::signOutPendingKey()));
    expectWiped();
}

TEST_F(AccountControllerTest, SettingsAndFeedbackNeedASignedInAccount)
{
    startService();
    AccountDevice &owner = device();
    owner.hydrate();
    AccountController &account = owner.account();
    EXPECT_EQ(stateError([&] { syncWait(account.freshToken()); }), u"not signed in"_s);
    EXPECT_EQ(stateError([&] { syncWait(account.getSettings()); }), u"not signed in"_s);
    EXPECT_EQ(stateError([&] { syncWait(account.changePassword(u"p"_s)); }), u"not signed in"_s);
    EXPECT_EQ(stateError([&] { syncWait(account.regenerateRecoveryKey()); }), u"not signed in"_s);
    // Refused before the pending flag is set. The check below relies on this: a flag left by a
    // refused call would wipe the device at the next start.
    EXPECT_EQ(stateError([&] { syncWait(account.deleteAccount(u"p"_s)); }), u"not signed in"_s);
    EXPECT_EQ(stateError([&] { syncWait(account.proUsage()); }), u"not signed in"_s);
    EXPECT_FALSE(owner.preferences->containsKey(AccountController::signOutPendingKey()));

    signUp(owner, u"s@example.com"_s, u"password"_s);
    // Before the first upload there is no value at all, which differs from empty settings.
    EXPECT_EQ(syncWait(account.getSettings()), std::nullopt);
    syncWait(account.putSettings(u"c2V0dGluZ3M="_s));
    // The settings come back exactly as sent.
    EXPECT_EQ(syncWait(account.getSettings()), u"c2V0dGluZ3M="_s);
    syncWait(account.submitFeedback({u"bug"_s, u"It broke."_s, u"1.4.0+87"_s, feedbackPlatform(), std::nullopt}));
    EXPECT_TRUE(feedbackPlatform().startsWith(u"linux "_s));
    // The prefix "linux " has 6 characters, so a longer text means that something follows it.
    EXPECT_GT(feedbackPlatform().size(), 6);
}

TEST_F(AccountControllerTest, TokenExpiryDecidesWhenItIsRefreshed)
{
    // Holds the clock still, so that a token made with 119 seconds left still has 119 when the
    // controller looks at it.
    ScopedFakeTime time;
    struct Case {
        const char *name;
        QString token;
        int refreshesPerTwoCalls;
    };
    // A token with 119 seconds left already counts as stale, and one with 600 does not. A token
    // whose expiry cannot be read is treated as stale. Stale kinds refresh on both calls because
    // the answer is as stale as what it replaces.
    const Case cases[] = {
        {"expires in 119 s", test::accessToken(nowSeconds() + 119), 2},
        {"expires in 10 minutes", test::accessToken(nowSeconds() + 600), 0},
        {"no exp claim", test::accessToken(std::nullopt), 2},
        {"not a JWT", u"opaque-token"_s, 2},
    };
    for (const Case &c : cases) {
        // The server's count runs on across the cases, so only the difference belongs to this one.
        const int before = refreshRequests();
        // The service answers with a token of the same kind, so a stale kind stays stale.
        answerRefresh(c.token);
        AccountDevice &on = storedDevice(c.token);
        EXPECT_EQ(syncWait(on.account().freshToken()), c.token) << c.name;
        EXPECT_EQ(syncWait(on.account().freshToken()), c.token) << c.name;
        EXPECT_EQ(refreshRequests() - before, c.refreshesPerTwoCalls) << c.name;
    }
}

TEST_F(AccountControllerTest, TenCallersShareOneRefresh)
{
    ScopedFakeTime time;
    const QString fresh = test::accessToken(nowSeconds() + 900, u"fresh"_s);
    answerRefresh(fresh);
    AccountDevice &on = storedDevice(test::accessToken(nowSeconds() + 30));
    // A QCoro task starts running when it is created, so all ten calls are under way before the
    // first is waited for. Waiting inside the loop would let the first refresh finish and prove
    // nothing about sharing.
    std::vector<QCoro::Task<QString>> callers;
    for (int i = 0; i < 10; ++i)
        callers.push_back(on.account().freshToken());
    for (auto &caller : callers)
        EXPECT_EQ(syncWait(std::move(caller)), fresh);
    EXPECT_EQ(refreshRequests(), 1);
    // The one request carries the stored refresh token R1, and the record then holds R2 beside the
    // new token and the unchanged address.
    EXPECT_EQ(m_raw.last().body, R"({"refreshToken":"R1"})");
    EXPECT_EQ(sessionOf(on), Json::parse(sessionText(fresh, u"R2"_s, u"t@example.com"_s).toStdString()));
    EXPECT_EQ(syncWait(on.account().freshToken()), fresh);
    // The new token has 900 seconds left, so the further call is answered without another request.
    EXPECT_EQ(refreshRequests(), 1);
}

TEST_F(AccountControllerTest, AnOfflineRefreshGivesTheStaleToken)
{
    ScopedFakeTime time;
    // The connection is dropped without an answer, as when the network fails.
    m_raw.answer("POST", "/orvane/auth/refresh", {.drop = true});
    const QString stale = test::accessToken(nowSeconds() + 10);
    AccountDevice &on = storedDevice(stale);
    // The caller gets the old token and not an error, and the session stays, because a missing
    // answer says nothing about whether the session is still valid.
    EXPECT_EQ(syncWait(on.account().freshToken()), stale);
    EXPECT_EQ(on.state(), AccountState::signedInState(u"t@example.com"_s));
    EXPECT_EQ(on.records().size(), 2);

    // A server error is treated like being offline; in contrast to a 401 it must not end the
    // session.
    m_raw.answer("POST", "/orvane/auth/refresh", {.status = 503, .reason = "Unavailable", .body = "{}"});
    EXPECT_EQ(syncWait(on.account().freshToken()), stale);
    EXPECT_EQ(on.state(), AccountState::signedInState(u"t@example.com"_s));
}

TEST_F(AccountControllerTest, ARejectedRefreshEndsTheSessionButKeepsTheNotes)
{
    ScopedFakeTime time;
    m_raw.answer("POST", "/orvane/auth/refresh", {.status = 401, .reason = "Unauthorized", .body = R"({"error":"x"})"});
    AccountDevice &on = storedDevice(test::accessToken(nowSeconds() + 10));
    fillWatermarks(*on.preferences);
    fillDevice();
    // A 401 means the service has refused the refresh token itself, so the session is given up and
    // the caller is told why.
    EXPECT_EQ(stateError([&] { syncWait(on.account().freshToken()); }), u"session expired"_s);
    EXPECT_EQ(on.state(), AccountState::signedOutState());
    EXPECT_TRUE(on.records().isEmpty());
    EXPECT_EQ(on.account().dataKey(), std::nullopt);
    // Unlike a sign-out, an expired session removes only the credentials. The notes, recordings
    // and watermarks stay for when the user signs in again.
    EXPECT_EQ(syncWait(repo().getAllNotesCount()), 1);
    EXPECT_TRUE(QFile::exists(audioDir() + u"/n1.m4a"_s));
    EXPECT_TRUE(hasWatermarks(*on.preferences));
    // With the flag set, the next start would finish a sign-out and wipe the notes that were just
    // kept.
    EXPECT_FALSE(on.preferences->containsKey(AccountController::signOutPendingKey()));
    EXPECT_TRUE(logText().contains(u" account.session-expired\n"_s));
    // The reason is given once; later calls find no session and report just that.
    EXPECT_EQ(stateError([&] { syncWait(on.account().freshToken()); }), u"not signed in"_s);
}

TEST_F(AccountControllerTest, ARefreshAnswerWithoutARefreshTokenEndsRefreshing)
{
    ScopedFakeTime time;
    // Only 5 seconds are left, so the next call wants a refresh again.
    const QString stillStale = test::accessToken(nowSeconds() + 5, u"second"_s);
    answerRefresh(stillStale, std::nullopt);
    AccountDevice &on = storedDevice(test::accessToken(nowSeconds() + 5));
    EXPECT_EQ(syncWait(on.account().freshToken()), stillStale);
    // The old refresh token is not kept when the answer brings none; an empty one is stored in its
    // place.
    EXPECT_EQ(sessionOf(on)["refreshToken"], "");
    // Without a refresh token the controller fails before asking the service, which is why the
    // count below stays at 1.
    EXPECT_EQ(stateError([&] { syncWait(on.account().freshToken()); }), u"not signed in"_s);
    EXPECT_EQ(refreshRequests(), 1);
}

TEST_F(AccountControllerTest, StoredRecordsDecideTheStartingState)
{
    const QString validSession = sessionText(u"T"_s, u"R"_s, u"a@b.co"_s);
    const QString validKey = QString::fromLatin1(kDataKey.toBase64());
    struct Case {
        const char *name;
        std::optional<QString> session;
        std::optional<QString> key;
        AccountState state;
        bool recordsRemoved;
    };
    // A missing record means signed out, and a lone other record is left alone. A record that
    // cannot be read removes both. "AAAA" is valid Base64 but gives only 3 bytes, so it fails on
    // length.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, AccountState::signedOutState(), false},
        {"no data key", validSession, std::nullopt, AccountState::signedOutState(), false},
        {"no session", std::nullopt, validKey, AccountState::signedOutState(), false},
        {"session not JSON", u"{token"_s, validKey, AccountState::signedOutState(), true},
        {"session without e-mail", u"{\"token\":\"T\"}"_s, validKey, AccountState::signedOutState(), true},
        {"data key not Base64", validSession, u"***"_s, AccountState::signedOutState(), true},
        {"data key too short", validSession, u"AAAA"_s, AccountState::signedOutState(), true},
        {"both readable", validSession, validKey, AccountState::signedInState(u"a@b.co"_s), false},
    };
    for (const Case &c : cases) {
        QHash<QString, QString> records;
        if (c.session)
            records.insert(AccountController::sessionKey(), *c.session);
        if (c.key)
            records.insert(AccountController::dataKeyKey(), *c.key);
        AccountDevice &on = device(m_raw.baseUrl(), std::make_shared<InMemorySecureStore>(records));
        EXPECT_EQ(on.hydrate(), c.state) << c.name;
        // The store is expected to be empty if the case removes its records or had none to begin
        // with, as in the first row.
        EXPECT_EQ(on.records().isEmpty(), c.recordsRemoved || records.isEmpty()) << c.name;
        // The data key may be held in memory only when the device is signed in.
        EXPECT_EQ(on.account().dataKey().has_value(), c.state.isSignedIn()) << c.name;
    }
    const QString log = logText();
    // One line for each of the four unreadable cases; missing records are not logged as
    // unreadable.
    EXPECT_EQ(log.count(u" account.session-unreadable "_s), 4);
    // The log may say that a record was unreadable but must not quote it, as it can contain
    // tokens.
    EXPECT_FALSE(log.contains(u"{token"_s));
}

TEST_F(AccountControllerTest, AFailedKeyringWriteKeepsNoHalfSession)
{
    const QString email = u"w@example.com"_s;
    // Derives the keys from the same address and password that the sign-in uses, so the scripted
    // answer can be decrypted. Otherwise the sign-in would fail before it reached the keyring.
    const QByteArray master = syncWait(SyncCrypto::deriveMasterKey(email, u"pw"_s));
    const QByteArray stretched = syncWait(SyncCrypto::deriveStretchedKey(master));
    Json answer = Json::object();
    answer["token"] = "T2";
    answer["kdfParamsJson"] = "{}";
    // Wraps a 32-byte data key, different from kDataKey, with the stretched key.
    answer["protectedDek"] = syncWait(SyncCrypto::encrypt(stretched, QByteArray(32, 'n'))).toBase64().toStdString();
    answer["protectedDekRecovery"] = "unused";
    answer["refreshToken"] = "R2";
    answer["syncEpoch"] = "e";
    m_raw.answer("POST", "/orvane/auth/login", {.body = QByteArray::fromStdString(answer.dump())});

    // The earlier records go in through the constructor, since a write of the session record would
    // throw.
    auto store = std::make_shared<SessionWriteFailingStore>(QHash<QString, QString>{
        {AccountController::sessionKey(), sessionText(u"T1"_s, u"R1"_s, u"earlier@example.com"_s)},
        {AccountController::dataKeyKey(), QString::fromLatin1(kDataKey.toBase64())}});
    AccountDevice &on = device(m_raw.baseUrl(), store);
    EXPECT_EQ(on.hydrate(), AccountState::signedInState(u"earlier@example.com"_s));

    EXPECT_THROW(syncWait(on.account().signIn(email, u"pw"_s)), SecureStoreException);
    // Neither the earlier session beside the new data key, nor the new key alone.
    EXPECT_TRUE(store->values().isEmpty());
    // The earlier account is signed out as well. Its session beside the new account's data key
    // would be a pair that does not belong together, so both are dropped from the store and from
    // memory.
    EXPECT_EQ(on.state(), AccountState::signedOutState());
    EXPECT_EQ(on.account().accessToken(), std::nullopt);
    EXPECT_EQ(on.account().dataKey(), std::nullopt);
}

TEST_F(AccountControllerTest, TheSessionLivesInTheSystemKeyring)
{
    // The test runs twice. The outer run starts itself again inside a private keyring session and
    // returns; the inner run goes on below, so the user's own keyring is not touched.
    if (!test::isSecureChild("account-session")) {
        test::runInPrivateKeyringSession("account-session");
        return;
    }
    test::KeyringDaemon daemon;
    // Writing before the daemon is ready could fail for reasons that have nothing to do with the
    // controller, so the test stops here with the daemon's output.
    ASSERT_TRUE(daemon.waitUntilReady()) << daemon.output().toStdString();
    auto keyring = std::make_shared<LibsecretSecureStore>();
    syncWait(keyring->write(AccountController::sessionKey(), sessionText(u"T"_s, u"R"_s, u"k@example.com"_s)));
    syncWait(keyring->write(AccountController::dataKeyKey(), QString::fromLatin1(kDataKey.toBase64())));
    m_raw.answer("POST", "/orvane/auth/signout", {.body = "{}"});

    AccountDevice &on = device(m_raw.baseUrl(), keyring);
    EXPECT_EQ(on.hydrate(), AccountState::signedInState(u"k@example.com"_s));
    EXPECT_EQ(on.account().dataKey(), kDataKey);
    syncWait(on.account().signOut());
    // The sign-out sends the stored refresh token to the service, so it must be read before the
    // records are removed.
    EXPECT_EQ(m_raw.last().body, R"({"refreshToken":"R"})");
    // Reads the keyring directly, so a value removed only from the controller's memory would be
    // noticed.
    EXPECT_EQ(syncWait(keyring->read(AccountController::sessionKey())), std::nullopt);
    EXPECT_EQ(syncWait(keyring->read(AccountController::dataKeyKey())), std::nullopt);
    EXPECT_EQ(on.state(), AccountState::signedOutState());
}
