/*
 * Drives a running account service over HTTP and checks the status, the error name and the state
 * each request leaves behind. The fixture supplies the service process, the client and the helpers
 * for registering. A registration takes a mailed code, puts it in the request body, and reads the
 * access and refresh tokens from the answer for the requests that follow. A successful
 * registration spends its code, so a new one is mailed before the next attempt that should get
 * past the code check. The local helpers take access tokens apart and sign altered ones with the
 * service's key file.
 */
#include "service_fixture.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QMessageAuthenticationCode>

#include <gtest/gtest.h>

using namespace orvane::test;
using nlohmann::json;

namespace {

class AccountServiceAuth : public AccountServiceFixture
{
};

// The encoding JWT parts use: the URL alphabet without padding. The single byte 0xFF becomes _w,
// where plain Base64 gives /w==.
QByteArray base64Url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

/// A token signed with the service's own key, with whatever header and claims the test wants.
std::string forgeToken(const QString &keyFile, const json &header, const json &payload)
{
    QFile file(keyFile);
    // An unreadable key gives an empty token. That cannot pass unnoticed, because one row of the
    // token table needs a forged token to be accepted.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = file.readAll();
    const QByteArray input = base64Url(QByteArray::fromStdString(header.dump())) + "."
        + base64Url(QByteArray::fromStdString(payload.dump()));
    // The signature is HMAC-SHA256 whatever the header claims, so a token with another alg still
    // has a correct signature and can be refused only for its header.
    const QByteArray signature = QMessageAuthenticationCode::hash(input, key, QCryptographicHash::Sha256);
    return (input + "." + base64Url(signature)).toStdString();
}

// Reads the part between the first two dots without checking the signature: in a.b.c the dots are
// at 1 and 3, and substr(2, 1) gives b. The false passed to parse() turns off exceptions, so bad
// JSON yields a discarded value.
json claimsOf(const std::string &token)
{
    const auto first = token.find('.');
    const auto second = token.find('.', first + 1);
    const QByteArray payload = QByteArray::fromBase64(
        QByteArray::fromStdString(token.substr(first + 1, second - first - 1)), QByteArray::Base64UrlEncoding);
    return json::parse(payload.toStdString(), nullptr, false);
}

} // namespace

TEST_F(AccountServiceAuth, LoginRefusesBadInputAndWrongCredentialsWithJsonErrors)
{
    registerAccount("known@example.com", "right-hash");
    struct Case {
        const char *name;
        std::string body;
        int status;
        std::string error;
    };
    // The first four rows fail on the shape of the body, the last two on the credentials. A wrong
    // hash and an unknown address get the same status and error, so the answer does not tell
    // whether an address is registered.
    const Case cases[] = {
        {"malformed JSON", "{\"email\":", 400, "invalid_request"},
        {"not an object", "[1,2]", 400, "invalid_request"},
        {"missing authHash", R"({"email":"known@example.com"})", 400, "invalid_request"},
        {"authHash of the wrong type", R"({"email":"known@example.com","authHash":7})", 400, "invalid_request"},
        {"wrong hash", R"({"email":"known@example.com","authHash":"wrong"})", 401, "invalid_credentials"},
        {"unknown e-mail", R"({"email":"a@b.c","authHash":"AA=="})", 401, "invalid_credentials"},
    };
    for (const auto &c : cases) {
        // Sent as raw text with its own Content-Type, because postJson() takes a JSON value and
        // could not carry the malformed body.
        const auto answer
            = m_http->request("POST", "/orvane/auth/login", c.body, {{"Content-Type", "application/json"}});
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
    }
}

TEST_F(AccountServiceAuth, LoginAnswersTheStoredKeyMaterialWhateverTheAddressCase)
{
    const Session registered = registerAccount("mixed@example.com", "right-hash");
    // The address differs from the registered one in case and in the spaces around it, so the
    // service has to normalize both before the lookup.
    const auto answer
        = m_http->postJson("/orvane/auth/login", {{"email", "  Mixed@Example.COM "}, {"authHash", "right-hash"}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto body = answer.json();
    EXPECT_EQ(body["protectedDek"], "sealed-data-key");
    EXPECT_EQ(body["protectedDekRecovery"], "recovery-sealed-data-key");
    EXPECT_EQ(body["kdfParamsJson"], registration("", "", "")["kdfParamsJson"]);
    EXPECT_EQ(body["syncEpoch"], registered.syncEpoch);
    EXPECT_FALSE(body["refreshToken"].get<std::string>().empty());
    const auto claims = claimsOf(body["token"]);
    EXPECT_EQ(claims["epoch"], registered.syncEpoch);
    // An access token lives 900 seconds from its issue. The epoch claim checked above ties it to
    // the account's current sync epoch.
    EXPECT_EQ(claims["exp"].get<int64_t>() - claims["iat"].get<int64_t>(), 15 * 60);
}

TEST_F(AccountServiceAuth, RegistrationNeedsAFreshCodeAndAFreeAddress)
{
    const std::string email = "new@example.com";
    const std::string code = mailCode(email);
    ASSERT_EQ(code.size(), 6u);
    // The mailed code could itself be 000000, in which case 111111 is used, so this one is sure to
    // be wrong.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(m_http->postJson("/orvane/auth/register", registration(email, "h", wrong)).error(), "invalid_code");
    // The same code works after one wrong try, so a single failure does not spend it.
    const auto first = m_http->postJson("/orvane/auth/register", registration(email, "h", code));
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_FALSE(sessionOf(first).token.empty());

    // The address is registered by now, yet the error is about the code: the code is checked
    // before the address. Only the fresh code in the next request gets far enough to meet the 409.
    const auto reused = m_http->postJson("/orvane/auth/register", registration(email, "h", code));
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.error(), "invalid_code");

    const auto twice = m_http->postJson("/orvane/auth/register", registration(email, "h", mailCode(email)));
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.error(), "email_registered");

    // An address that was never mailed a code gets the same error as a wrong code.
    const auto noCode
        = m_http->postJson("/orvane/auth/register", registration("never-mailed@example.com", "h", "123456"));
    EXPECT_EQ(noCode.error(), "invalid_code");
}

TEST_F(AccountServiceAuth, ACodeStopsAfterFiveWrongTries)
{
    const std::string email = "tries@example.com";
    const std::string code = mailCode(email);
    const std::string wrong = code == "000000" ? "111111" : "000000";
    // All five wrong tries are still answered with invalid_code. The limit shows at the sixth,
    // which is refused although its code is right.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_http->postJson("/orvane/auth/register", registration(email, "h", wrong)).error(), "invalid_code");
    const auto right = m_http->postJson("/orvane/auth/register", registration(email, "h", code));
    EXPECT_EQ(right.status, 429);
    EXPECT_EQ(right.error(), "too_many_attempts");
    // A new code starts over.
    EXPECT_EQ(m_http->postJson("/orvane/auth/register", registration(email, "h", mailCode(email))).status, 200);
}

TEST_F(AccountServiceAuth, CodesAreMailedAsNumberedFilesAndThrottledPerAddress)
{
    // Five requests are allowed and the sixth is throttled. It spells the address in lower case,
    // so the count has to be kept for the normalized address.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_http->postJson("/orvane/auth/verify/start", {{"email", "Mail@Example.com"}}).status, 200);
    const auto throttled = m_http->postJson("/orvane/auth/verify/start", {{"email", "mail@example.com"}});
    EXPECT_EQ(throttled.status, 429);
    EXPECT_EQ(throttled.error(), "too_many_attempts");
    // A line break inside an address would start a new header line in the mail, so the request is
    // refused as malformed.
    EXPECT_EQ(m_http->postJson("/orvane/auth/verify/start", {{"email", "bad\r\nBcc: x@y.z"}}).status, 400);

    // Neither the throttled request nor the malformed one may leave a mail, which is why there are
    // exactly 5. The numbers are padded to eight digits, so sorting by name is also the order of
    // sending.
    const QStringList mails = QDir(m_service->mailDir()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(mails.size(), 5);
    EXPECT_EQ(mails.first(), QStringLiteral("00000001.eml"));
    EXPECT_EQ(mails.last(), QStringLiteral("00000005.eml"));
    EXPECT_FALSE(m_service->latestCode(QStringLiteral("mail@example.com")).isEmpty());
}

TEST_F(AccountServiceAuth, VerificationWithoutAMailFolderIsUnavailable)
{
    // A second service process with a directory of its own, started without a mail folder; the
    // fixture's service is not touched. stop() returning 0 at the end shows that it also shut down
    // normally.
    AccountServiceProcess noMail(path(QStringLiteral("no-mail")), {}, false);
    QString error;
    ASSERT_TRUE(noMail.start(&error)) << error.toStdString();
    const auto answer = HttpClient(noMail.port()).postJson("/orvane/auth/verify/start", {{"email", "a@b.c"}});
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.error(), "verification_unavailable");
    EXPECT_EQ(noMail.stop(), 0);
}

TEST_F(AccountServiceAuth, RefreshTokensRotateAndWorkOnce)
{
    const Session first = registerAccount("rotate@example.com");
    const auto refreshed = m_http->postJson("/orvane/auth/refresh", {{"refreshToken", first.refreshToken}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    // Refreshing hands out a new refresh token and spends the one sent, while the sync epoch stays
    // the same. A client has to store the new token, because the old one gets 401 from here on.
    const Session second = sessionOf(refreshed);
    EXPECT_NE(second.refreshToken, first.refreshToken);
    EXPECT_EQ(second.syncEpoch, first.syncEpoch);

    const auto used = m_http->postJson("/orvane/auth/refresh", {{"refreshToken", first.refreshToken}});
    EXPECT_EQ(used.status, 401);
    EXPECT_EQ(used.error(), "invalid_token");

    // Sign-out takes the refresh token in the body and needs no access token. The token was still
    // unused, so the 401 after it comes from the sign-out.
    EXPECT_EQ(m_http->postJson("/orvane/auth/signout", {{"refreshToken", second.refreshToken}}).status, 200);
    EXPECT_EQ(m_http->postJson("/orvane/auth/refresh", {{"refreshToken", second.refreshToken}}).status, 401);
}

TEST_F(AccountServiceAuth, PasswordChangeReplacesTheHashAndThisSignInsRefreshToken)
{
    const Session session = registerAccount("pw@example.com", "old-hash");
    // The new hash and the resealed key travel in one request, and the login at the end has to
    // return both changes together. The answer carries a new session, whose refresh token replaces
    // the one used before.
    const auto changed = m_http->postJson(
        "/orvane/auth/password", {{"newAuthHash", "new-hash"}, {"newProtectedDek", "resealed"}}, session.token);
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(m_http->postJson("/orvane/auth/refresh", {{"refreshToken", session.refreshToken}}).status, 401);
    EXPECT_EQ(m_http->postJson("/orvane/auth/refresh", {{"refreshToken", sessionOf(changed).refreshToken}}).status,
              200);

    EXPECT_EQ(m_http->postJson("/orvane/auth/login", {{"email", "pw@example.com"}, {"authHash", "old-hash"}}).status,
              401);
    const auto login = m_http->postJson("/orvane/auth/login", {{"email", "pw@example.com"}, {"authHash", "new-hash"}});
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.json()["protectedDek"], "resealed");
}

TEST_F(AccountServiceAuth, AccessTokensAreCheckedForSignatureAlgorithmExpiryAndSession)
{
    const Session session = registerAccount("tokens@example.com");
    // The claims come from a real token, so the forged ones name a session that exists and each is
    // refused for its one altered property.
    const json claims = claimsOf(session.token);
    const QString key = m_service->dataDir() + QStringLiteral("/token.key");
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    json expired = claims;
    // One second in the past is enough, so the check allows no leeway.
    expired["exp"] = now - 1;
    std::string tampered = session.token;
    // A 32-byte signature encodes to 43 characters, so the tenth from the end lies inside it. The
    // very last character would be a poor choice: 43 characters hold 258 bits for 256 of
    // signature, and a change could fall in the 2 unused bits.
    char &inSignature = tampered[tampered.size() - 10];
    inSignature = inSignature == 'A' ? 'B' : 'A';

    struct Case {
        const char *name;
        std::string authorization;
        int status;
    };
    // The last row is the control. The forged token with unchanged claims is accepted, so the
    // expired one is refused for its exp and the one with alg none for its header, not because
    // forgeToken() signs wrongly.
    const Case cases[] = {
        {"valid", "Bearer " + session.token, 200},
        {"no header", "", 401},
        {"not bearer", "Basic " + session.token, 401},
        {"garbage", "Bearer not.a.jwt", 401},
        {"tampered signature", "Bearer " + tampered, 401},
        {"expired", "Bearer " + forgeToken(key, {{"alg", "HS256"}, {"typ", "JWT"}}, expired), 401},
        {"algorithm none", "Bearer " + forgeToken(key, {{"alg", "none"}, {"typ", "JWT"}}, claims), 401},
        {"forged with the key", "Bearer " + forgeToken(key, {{"alg", "HS256"}, {"typ", "JWT"}}, claims), 200},
    };
    for (const auto &c : cases) {
        std::map<std::string, std::string> headers;
        // An empty entry means that no Authorization header is sent at all, rather than a blank
        // one.
        if (!c.authorization.empty())
            headers["Authorization"] = c.authorization;
        EXPECT_EQ(m_http->request("GET", "/orvane/pro/usage", {}, headers).status, c.status) << c.name;
    }
}

TEST_F(AccountServiceAuth, DeleteAccountNeedsThePasswordAndRemovesEverything)
{
    const Session session = registerAccount("delete@example.com", "right-hash");
    // A valid access token is not enough to delete the account; the body must also carry the
    // password hash. A wrong hash gets 403 rather than 401, and the request after it shows that
    // account and session still work.
    const auto wrong = m_http->request("DELETE", "/orvane/account", json{{"authHash", "wrong-hash"}}.dump(),
                                       {{"Authorization", "Bearer " + session.token}});
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.error(), "invalid_password");
    EXPECT_EQ(m_http->get("/orvane/pro/usage", session.token).status, 200);

    const auto right = m_http->request("DELETE", "/orvane/account", json{{"authHash", "right-hash"}}.dump(),
                                       {{"Authorization", "Bearer " + session.token}});
    EXPECT_EQ(right.status, 200) << right.body;
    // The access token has not expired yet, so the service must look up the session or account on
    // each request and not rely on signature and expiry alone.
    EXPECT_EQ(m_http->get("/orvane/pro/usage", session.token).status, 401);
    EXPECT_EQ(m_http->postJson("/orvane/auth/refresh", {{"refreshToken", session.refreshToken}}).status, 401);
    EXPECT_EQ(
        m_http->postJson("/orvane/auth/login", {{"email", "delete@example.com"}, {"authHash", "right-hash"}}).status,
        401);
    // The address is free again.
    EXPECT_EQ(
        m_http
            ->postJson("/orvane/auth/register", registration("delete@example.com", "h", mailCode("delete@example.com")))
            .status,
        200);
}

TEST_F(AccountServiceAuth, RecoverNeedsARecoveryKeyOnFile)
{
    const std::string noKey = "nokey@example.com";
    // The last argument, false, registers the account without a recovery key. Recovery then
    // answers 400, whereas a wrong recovery hash and an unknown address both get 401.
    ASSERT_EQ(m_http->postJson("/orvane/auth/register", registration(noKey, "h", mailCode(noKey), false)).status, 200);
    const auto missing = m_http->postJson("/orvane/auth/recover", {{"email", noKey}, {"recoveryAuthHash", "anything"}});
    EXPECT_EQ(missing.status, 400);

    const Session session = registerAccount("withkey@example.com");
    EXPECT_EQ(
        m_http->postJson("/orvane/auth/recover", {{"email", "withkey@example.com"}, {"recoveryAuthHash", "wrong"}})
            .status,
        401);
    EXPECT_EQ(
        m_http->postJson("/orvane/auth/recover", {{"email", "nobody@example.com"}, {"recoveryAuthHash", "x"}}).status,
        401);
    const auto recovered = m_http->postJson(
        "/orvane/auth/recover", {{"email", "withkey@example.com"}, {"recoveryAuthHash", "recovery-hash-1"}});
    ASSERT_EQ(recovered.status, 200) << recovered.body;
    EXPECT_EQ(recovered.json()["protectedDekRecovery"], "recovery-sealed-data-key");
    EXPECT_EQ(recovered.json()["syncEpoch"], session.syncEpoch);

    // A new recovery key replaces the old one.
    EXPECT_EQ(m_http
                  ->postJson("/orvane/auth/recovery-key",
                             {{"recoveryAuthHash", "recovery-hash-2"}, {"protectedDekRecovery", "box-2"}},
                             session.token)
                  .status,
              200);
    EXPECT_EQ(m_http
                  ->postJson("/orvane/auth/recover",
                             {{"email", "withkey@example.com"}, {"recoveryAuthHash", "recovery-hash-1"}})
                  .status,
              401);
    EXPECT_EQ(m_http
                  ->postJson("/orvane/auth/recover",
                             {{"email", "withkey@example.com"}, {"recoveryAuthHash", "recovery-hash-2"}})
                  .json()["protectedDekRecovery"],
              "box-2");
}

TEST_F(AccountServiceAuth, SignInIsThrottledAfterRepeatedFailures)
{
    registerAccount("throttle@example.com", "right-hash");
    // Ten failures are answered normally. The eleventh try has the right hash and is still
    // refused, so the limit is applied before the hash can let it in.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(
            m_http->postJson("/orvane/auth/login", {{"email", "throttle@example.com"}, {"authHash", "wrong"}}).status,
            401);
    const auto throttled
        = m_http->postJson("/orvane/auth/login", {{"email", "throttle@example.com"}, {"authHash", "right-hash"}});
    EXPECT_EQ(throttled.status, 429);
    EXPECT_EQ(throttled.error(), "too_many_attempts");
}

TEST_F(AccountServiceAuth, ResetOfAnUnknownAddressIsNotFound)
{
    const std::string email = "ghost@example.com";
    // The code is valid, as codes are mailed to unregistered addresses too, so the 404 is about
    // the missing account.
    const auto answer = m_http->postJson("/orvane/auth/reset", registration(email, "h", mailCode(email)));
    EXPECT_EQ(answer.status, 404);
}

TEST_F(AccountServiceAuth, ResetStartsANewEpochRevokesEverySessionAndDropsTheData)
{
    const std::string email = "reset@example.com";
    const Session old = registerAccount(email, "old-hash");
    // One item of each kind is stored first: a changeset, the settings and an audio blob. These
    // steps are asserted because the checks for emptiness at the end would mean nothing if storing
    // had failed.
    ASSERT_EQ(push(old.token, "device-a", "changeset").status, 200);
    ASSERT_EQ(m_http
                  ->request("PUT", "/orvane/account/settings", json{{"settings", "blob"}}.dump(),
                            {{"Authorization", "Bearer " + old.token}})
                  .status,
              200);
    ASSERT_EQ(m_http
                  ->postMultipart("/orvane/audio/backup",
                                  Multipart().field("noteId", "n1").file("audio", "a.oab", "encrypted"), old.token)
                  .status,
              200);
    ASSERT_EQ(QDir(m_service->dataDir() + QStringLiteral("/blobs")).entryList(QDir::Files).size(), 1);

    // No password or recovery key is sent; the mailed code alone permits the reset. The stored
    // data goes with it, and the new epoch tells the fresh session apart from the old ones.
    const auto reset = m_http->postJson("/orvane/auth/reset", registration(email, "new-hash", mailCode(email)));
    ASSERT_EQ(reset.status, 200) << reset.body;
    const Session fresh = sessionOf(reset);
    EXPECT_FALSE(fresh.syncEpoch.empty());
    EXPECT_NE(fresh.syncEpoch, old.syncEpoch);

    // All three old ways in are closed: the refresh token, the access token although it has not
    // expired, and the old password.
    EXPECT_EQ(m_http->postJson("/orvane/auth/refresh", {{"refreshToken", old.refreshToken}}).status, 401);
    EXPECT_EQ(m_http->get("/orvane/account/settings", old.token).status, 401);
    EXPECT_EQ(m_http->postJson("/orvane/auth/login", {{"email", email}, {"authHash", "old-hash"}}).status, 401);

    EXPECT_TRUE(m_http->get("/orvane/account/settings", fresh.token).json()["settings"].is_null());
    EXPECT_TRUE(syncGet("/orvane/sync/pull?after=0", fresh.token).json()["items"].empty());
    EXPECT_TRUE(m_http->get("/orvane/audio/backup", fresh.token).json()["items"].empty());
    // The blob folder is checked on disk as well, since an empty list from the service would not
    // show that the file itself was removed.
    EXPECT_TRUE(QDir(m_service->dataDir() + QStringLiteral("/blobs")).entryList(QDir::Files).isEmpty());
}

TEST_F(AccountServiceAuth, SettingsAndFeedbackAreKeptPerAccount)
{
    const Session a = registerAccount("a@example.com");
    const Session b = registerAccount("b@example.com");
    // Settings that were never stored read as null, not as an error. Account b still gets null
    // after a has stored its own, so the two are kept apart.
    EXPECT_TRUE(m_http->get("/orvane/account/settings", a.token).json()["settings"].is_null());
    ASSERT_EQ(m_http
                  ->request("PUT", "/orvane/account/settings", json{{"settings", "sealed-settings"}}.dump(),
                            {{"Authorization", "Bearer " + a.token}})
                  .status,
              200);
    EXPECT_EQ(m_http->get("/orvane/account/settings", a.token).json()["settings"], "sealed-settings");
    EXPECT_TRUE(m_http->get("/orvane/account/settings", b.token).json()["settings"].is_null());

    EXPECT_EQ(m_http->postJson("/orvane/feedback", {{"category", "bug"}, {"message", "It broke."}}, a.token).status,
              200);
    // Feedback without a message is refused even though its category is valid.
    EXPECT_EQ(m_http->postJson("/orvane/feedback", {{"category", "bug"}}, a.token).status, 400);
}
