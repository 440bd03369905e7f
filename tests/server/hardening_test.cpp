#include "hardening_support.h"

#include <QCryptographicHash>
#include <QFile>

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace orvane::test;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

std::map<std::string, std::string> bearer(const std::string &token)
{
    return {{"Authorization", "Bearer " + token}, {"X-Orvane-Client", "100"}, {"Content-Type", "application/json"}};
}

Session login(const HttpClient &http, const std::string &email, const std::string &authHash)
{
    const auto answer = http.postJson("/orvane/auth/login", {{"email", email}, {"authHash", authHash}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    const auto body = answer.json();
    return {body.value("token", ""), body.value("refreshToken", ""), body.value("syncEpoch", "")};
}

/// A request head of about `bytes` bytes in header lines of 100 bytes.
std::string headOfSize(std::size_t bytes)
{
    std::string head = "GET /orvane/pro/usage HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (int i = 0; head.size() + 104 < bytes; ++i)
        head += "X-Filler-" + std::to_string(1000 + i) + ": " + std::string(84, 'f') + "\r\n";
    return head + "\r\n";
}

} // namespace

TEST_F(AccountServiceHardening, SlowClientsNeitherStopOthersNorHoldOnBeyondTheHeadDeadline)
{
    // No per-address cap here: the head deadline alone must keep the workers free.
    restartWith({QStringLiteral("--max-connections-per-address"), QStringLiteral("0")});
    registerAccount("patient@example.com", "hash");
    const auto connected = std::chrono::steady_clock::now();
    SlowClients slow(m_service->port(), "127.0.0.2", 100);
    ASSERT_EQ(slow.connected(), 100);
    slow.startTrickling(200ms);
    std::this_thread::sleep_for(1s);

    for (int i = 0; i < 5; ++i)
        login(*m_http, "patient@example.com", "hash");
    slow.stopTrickling();

    // Every slow head is cut off at the deadline (10 s after its connection) with a JSON refusal.
    const auto answers = slow.answers(connected + 20s);
    int timedOut = 0;
    for (const auto &answer : answers)
        timedOut += answer.status == 408 && answer.error() == "request_timeout" ? 1 : 0;
    EXPECT_EQ(timedOut, 100);
    EXPECT_GE(std::chrono::steady_clock::now() - connected, 9s);
}

TEST_F(AccountServiceHardening, AConnectionCapRefusesTheExcessOfOneAddressWhileOthersAreServed)
{
    restartWith({QStringLiteral("--max-connections-per-address"), QStringLiteral("4")});
    auto held = std::make_unique<SlowClients>(m_service->port(), "127.0.0.2", 4);
    ASSERT_EQ(held->connected(), 4);
    const HttpClient second(m_service->port(), "127.0.0.2");

    const auto refused = second.get("/orvane/pro/usage");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.error(), "too_many_connections");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m_http->get("/orvane/pro/usage").status, 401) << "127.0.0.1 is served";

    // Closed connections free their places.
    held.reset();
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (status != 401 && std::chrono::steady_clock::now() < until) {
        status = second.get("/orvane/pro/usage").status;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(status, 401);
}

TEST_F(AccountServiceHardening, APasswordChangeEndsEveryOtherSignInAndKeepsTheCallers)
{
    const Session first = registerAccount("devices@example.com", "old-hash");
    const Session second = login(*m_http, "devices@example.com", "old-hash");
    const Session third = login(*m_http, "devices@example.com", "old-hash");

    const auto changed = m_http->postJson(
        "/orvane/auth/password", {{"newAuthHash", "new-hash"}, {"newProtectedDek", "resealed"}}, first.token);
    ASSERT_EQ(changed.status, 200) << changed.body;
    const Session renewed = sessionOf(changed);

    EXPECT_EQ(m_http->get("/orvane/account/settings", renewed.token).status, 200);
    EXPECT_EQ(m_http->get("/orvane/account/settings", first.token).status, 200) << "the caller stays signed in";
    for (const Session *other : {&second, &third}) {
        const auto refused = m_http->get("/orvane/account/settings", other->token);
        EXPECT_EQ(refused.status, 401);
        EXPECT_EQ(refused.error(), "invalid_token");
        EXPECT_EQ(m_http->postJson("/orvane/auth/refresh", {{"refreshToken", other->refreshToken}}).status, 401);
    }
    const auto refreshed = m_http->postJson("/orvane/auth/refresh", {{"refreshToken", renewed.refreshToken}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(m_http->get("/orvane/account/settings", sessionOf(refreshed).token).status, 200);
    login(*m_http, "devices@example.com", "new-hash");
}

TEST_F(AccountServiceHardening, ASignedOutSessionsAccessTokenIsRefusedAtOnce)
{
    const Session leaving = registerAccount("leaving@example.com", "hash");
    const Session staying = login(*m_http, "leaving@example.com", "hash");
    ASSERT_EQ(m_http->get("/orvane/account/settings", leaving.token).status, 200);

    ASSERT_EQ(m_http->postJson("/orvane/auth/signout", {{"refreshToken", leaving.refreshToken}}).status, 200);
    const auto refused = m_http->get("/orvane/account/settings", leaving.token);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.error(), "invalid_token");
    EXPECT_EQ(push(leaving.token, "device-a", "change").status, 401);
    EXPECT_EQ(m_http->get("/orvane/account/settings", staying.token).status, 200) << "other sessions go on";
}

TEST_F(AccountServiceHardening, SyncDataBeyondTheAllowanceIsRefusedAndChangesNothing)
{
    const Session session = registerAccount("full@example.com");
    const std::string big(40000, 'b');
    std::vector<int64_t> cursors;
    std::vector<std::string> kept;
    const auto accept = [&](const std::string &ciphertext) {
        const auto answer = push(session.token, "device-a", ciphertext);
        ASSERT_EQ(answer.status, 200) << answer.body;
        cursors.push_back(answer.json()["cursor"].get<int64_t>());
        kept.push_back(ciphertext);
    };
    accept(big);
    accept(big);

    struct Case {
        const char *name;
        std::size_t size;
    };
    // 80 000 of 100 000 bytes are used: the first is refused before its body is read, the second
    // passes that check and is refused by the store's exact one.
    const Case refusals[] = {{"plainly too large", 40000}, {"just too large", 20001}};
    for (const auto &c : refusals) {
        const auto answer = push(session.token, "device-a", std::string(c.size, 'r'));
        EXPECT_EQ(answer.status, 429) << c.name;
        EXPECT_EQ(answer.error(), "storage_full") << c.name;
    }
    const auto snapshot = pushSnapshot(session.token, cursors.back(), std::string(30000, 's'));
    EXPECT_EQ(snapshot.status, 429);
    EXPECT_EQ(snapshot.error(), "storage_full");

    const auto pulled = syncGet("/orvane/sync/pull?after=0", session.token).json();
    ASSERT_EQ(pulled["items"].size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(pulled["items"][i]["cursor"], cursors[i]);
        EXPECT_EQ(pulled["items"][i]["ciphertext"], kept[i]);
    }
    EXPECT_EQ(syncGet("/orvane/sync/bootstrap?device=device-b", session.token).json(), json::object());
    // Refused pushes took no cursor: the next one that fits follows the last accepted one.
    accept(std::string(20000, 'f'));
    EXPECT_EQ(cursors.back(), cursors[1] + 1);
}

TEST_F(AccountServiceHardening, HeadsBeyondTheHeaderCapAreRefusedUnrouted)
{
    struct Case {
        const char *name;
        std::string head;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {"just under the cap", headOfSize(16000), 401, "unauthorized"},
        {"just over the cap", headOfSize(17000), 431, "headers_too_large"},
        {"one long header", "GET /orvane/pro/usage HTTP/1.1\r\nX-Long: " + std::string(20000, 'l') + "\r\n\r\n", 431,
         "headers_too_large"},
    };
    for (const auto &c : cases) {
        const int fd = m_http->connect();
        ASSERT_GE(fd, 0);
        sendAll(fd, c.head);
        const auto answer = readAnswer(fd, 5000);
        ::close(fd);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
    }
    EXPECT_EQ(m_http->get("/orvane/pro/usage").status, 401);
}

TEST_F(AccountServiceHardening, WrongPasswordsOnAccountDeletionAreThrottledLikeSignIns)
{
    const Session session = registerAccount("keep@example.com", "right-hash");
    const auto remove = [&](const std::string &authHash) {
        return m_http->request("DELETE", "/orvane/account", json{{"authHash", authHash}}.dump(), bearer(session.token));
    };
    for (int i = 0; i < 10; ++i) {
        const auto wrong = remove("wrong-hash");
        EXPECT_EQ(wrong.status, 403) << i;
        EXPECT_EQ(wrong.error(), "invalid_password") << i;
    }
    const auto throttled = remove("right-hash");
    EXPECT_EQ(throttled.status, 429);
    EXPECT_EQ(throttled.error(), "too_many_attempts");
    const auto signIn
        = m_http->postJson("/orvane/auth/login", {{"email", "keep@example.com"}, {"authHash", "right-hash"}});
    EXPECT_EQ(signIn.status, 429) << "the guesses count against sign-in too";
    EXPECT_EQ(m_http->get("/orvane/account/settings", session.token).status, 200) << "the account is still there";
}

TEST_F(AccountServiceHardening, AMissingOrWrongTypedFieldIsNamed)
{
    const Session session = registerAccount("fields@example.com");
    json withoutCode = registration("new@example.com", "h", "");
    withoutCode.erase("code");
    struct Case {
        const char *name;
        std::string method;
        std::string path;
        std::string body;
        std::string field;
    };
    const Case cases[] = {
        {"login without email", "POST", "/orvane/auth/login", R"({"authHash":"h"})", "email"},
        {"login with numeric hash", "POST", "/orvane/auth/login", R"({"email":"a@b.c","authHash":7})", "authHash"},
        {"refresh without token", "POST", "/orvane/auth/refresh", "{}", "refreshToken"},
        {"register without code", "POST", "/orvane/auth/register", withoutCode.dump(), "code"},
        {"password with empty hash", "POST", "/orvane/auth/password", R"({"newAuthHash":"","newProtectedDek":"k"})",
         "newAuthHash"},
        {"push without ciphertext", "POST", "/orvane/sync/push", R"({"deviceId":"d"})", "ciphertext"},
        {"push with numeric device", "POST", "/orvane/sync/push", R"({"deviceId":1,"ciphertext":"c"})", "deviceId"},
        {"pull without after", "GET", "/orvane/sync/pull", "", "after"},
        {"pull after text", "GET", "/orvane/sync/pull?after=ten", "", "after"},
        {"snapshot cursor as text", "POST", "/orvane/sync/snapshot",
         R"({"deviceId":"d","coveringCursor":"1","ciphertext":"c"})", "coveringCursor"},
        {"settings as a number", "PUT", "/orvane/account/settings", R"({"settings":5})", "settings"},
        {"feedback without message", "POST", "/orvane/feedback", R"({"category":"bug"})", "message"},
    };
    for (const auto &c : cases) {
        const auto answer = m_http->request(c.method, c.path, c.body, bearer(session.token));
        EXPECT_EQ(answer.status, 400) << c.name;
        EXPECT_EQ(answer.error(), "invalid_request") << c.name;
        EXPECT_EQ(answer.json().value("field", ""), c.field) << c.name;
    }
    const auto upload = m_http->postMultipart("/orvane/audio/backup", Multipart().file("audio", "a.oab", "bytes"),
                                              session.token);
    EXPECT_EQ(upload.status, 400);
    EXPECT_EQ(upload.json().value("field", ""), "noteId");
}

TEST_F(AccountServiceHardening, ADatabaseOfTheFirstSchemaKeepsItsSignInsAndSyncData)
{
    ASSERT_EQ(m_service->stop(), 0);
    const QString dataDir = m_service->dataDir();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(dataDir + QStringLiteral("/account.db") + QLatin1String(suffix));
    const std::string refreshToken = "refresh-token-of-the-first-schema";
    const std::string firstChange(30000, '1');
    const std::string secondChange(30000, '2');
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((dataDir + QStringLiteral("/account.db")).toUtf8().constData(), &db), SQLITE_OK);
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(db, &sqlite3_close);
        const QByteArray digest
            = QCryptographicHash::hash(QByteArray::fromStdString(refreshToken), QCryptographicHash::Sha256).toHex();
        const std::string sql = R"sql(
            CREATE TABLE accounts(id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, auth_salt BLOB NOT NULL,
              auth_digest BLOB NOT NULL, recovery_salt BLOB, recovery_digest BLOB, protected_dek TEXT NOT NULL,
              protected_dek_recovery TEXT NOT NULL, kdf_params_json TEXT NOT NULL, sync_epoch TEXT NOT NULL,
              last_cursor INTEGER NOT NULL DEFAULT 0, gc_floor INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
            CREATE TABLE refresh_tokens(digest BLOB PRIMARY KEY,
              account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, session_id TEXT NOT NULL,
              expires_at INTEGER NOT NULL);
            CREATE TABLE changesets(cursor INTEGER PRIMARY KEY AUTOINCREMENT,
              account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, device_id TEXT NOT NULL,
              ciphertext TEXT NOT NULL, created_at INTEGER NOT NULL);
            CREATE TABLE snapshots(id INTEGER PRIMARY KEY AUTOINCREMENT,
              account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, device_id TEXT NOT NULL,
              covering_cursor INTEGER NOT NULL, ciphertext TEXT NOT NULL, created_at INTEGER NOT NULL);
            INSERT INTO accounts VALUES('acct', 'first@example.com', x'00', x'00', NULL, NULL, 'k', '', '{}', 'epoch-1',
              2, 0, 0);
            INSERT INTO refresh_tokens VALUES(x')sql"
            + digest.toStdString() + R"sql(', 'acct', 'session-1', 4102444800);
            INSERT INTO changesets(account_id, device_id, ciphertext, created_at) VALUES('acct', 'd', ')sql"
            + firstChange + "', 0), ('acct', 'd', '" + secondChange + "', 0);\nPRAGMA user_version=1;";
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }
    m_service = std::make_unique<AccountServiceProcess>(dir(), serviceArgs());
    QString error;
    ASSERT_TRUE(m_service->start(&error)) << error.toStdString();
    m_http = std::make_unique<HttpClient>(m_service->port());

    // The sign-in that held a refresh token is still live.
    const auto refreshed = m_http->postJson("/orvane/auth/refresh", {{"refreshToken", refreshToken}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const Session session = sessionOf(refreshed);
    EXPECT_EQ(m_http->get("/orvane/account/settings", session.token).status, 200);
    // Its stored changesets count against the sync allowance: 60 000 of 100 000 bytes are used.
    EXPECT_EQ(push(session.token, "d", std::string(50000, 'x')).status, 429);
    EXPECT_EQ(push(session.token, "d", std::string(30000, 'x')).status, 200);
    EXPECT_EQ(syncGet("/orvane/sync/pull?after=0", session.token).json()["items"].size(), 3u);
}
