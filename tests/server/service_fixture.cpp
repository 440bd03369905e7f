/*
 * Gives a test its own running account service and a client for it, on SQLite or on a fresh
 * PostgreSQL database. SetUp works in a fixed order: the database URL first, because serviceArgs()
 * reads it, then the process, then the client, which needs the process's port. The other methods
 * build requests with valid default values and send them through m_http, so they can be used only
 * after SetUp has succeeded.
 */
#include "service_fixture.h"

#include "postgres_server.h"

#include <QFile>

namespace orvane::test {

QStringList AccountServiceFixture::serviceArgs()
{
    QStringList args{QStringLiteral("--min-client-build"),    QString::number(kMinClientBuild),
                     QStringLiteral("--storage-quota-bytes"), QString::number(kQuotaBytes),
                     QStringLiteral("--sync-quota-bytes"),    QString::number(kSyncQuotaBytes),
                     QStringLiteral("--pro-monthly-seconds"), QString::number(kProMonthlySeconds),
                     QStringLiteral("--pro-max-concurrent"),  QStringLiteral("1")};
    // Without a URL the option is left out altogether and the service uses its default store.
    if (!s_databaseUrl.isEmpty())
        args << QStringLiteral("--database") << s_databaseUrl;
    return args;
}

bool AccountServiceFixture::usesPostgres()
{
    // The match is exact; an unset variable or another spelling keeps SQLite.
    return qEnvironmentVariable("ORVANE_TEST_ACCOUNT_STORE") == QStringLiteral("postgresql");
}

void AccountServiceFixture::SetUp()
{
    TempDirTest::SetUp();
    // The URL is static and outlives a test, so a value from the test before must not reach this
    // one.
    s_databaseUrl.clear();
    if (usesPostgres()) {
        // Skipping returns from SetUp before m_service exists. GoogleTest then leaves out the test
        // body but still calls TearDown, which therefore checks the pointer.
        const std::string reason = PostgresServer::unavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        std::string error;
        // The server is shared by the whole test process; the separation between tests comes from
        // a new database for each.
        PostgresServer *server = PostgresServer::shared(&error);
        ASSERT_TRUE(server) << error;
        const std::string url = server->createDatabase(&error);
        ASSERT_FALSE(url.empty()) << error;
        s_databaseUrl = QString::fromStdString(url);
    }
    m_service = std::make_unique<AccountServiceProcess>(dir(), serviceArgs());
    QString error;
    ASSERT_TRUE(m_service->start(&error)) << error.toStdString();
    m_http = std::make_unique<HttpClient>(m_service->port());
}

void AccountServiceFixture::TearDown()
{
    if (m_service && m_service->port() > 0) {
        // Exit code 0 and a removed port file together show an orderly stop; a killed process
        // would fail here and print its log.
        EXPECT_EQ(m_service->stop(), 0) << m_service->log().toStdString();
        EXPECT_FALSE(QFile::exists(m_service->portFile()));
    }
}

std::string AccountServiceFixture::mailCode(const std::string &email)
{
    // The code is looked up after the answer has arrived, and by address, so codes mailed to other
    // accounts do not get in the way.
    const auto answer = m_http->postJson("/orvane/auth/verify/start", {{"email", email}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return m_service->latestCode(QString::fromStdString(email)).toStdString();
}

nlohmann::json AccountServiceFixture::registration(const std::string &email, const std::string &authHash,
                                                   const std::string &code, bool withRecovery)
{
    // kdfParamsJson is a string that holds JSON, not a nested object. Without recovery its two
    // fields are sent as empty strings rather than left out.
    return {{"email", email},
            {"authHash", authHash},
            {"kdfParamsJson", R"({"algo":"argon2id","memory":19456,"iterations":2,"parallelism":1,"hashLength":32})"},
            {"protectedDek", "sealed-data-key"},
            {"protectedDekRecovery", withRecovery ? "recovery-sealed-data-key" : ""},
            {"recoveryAuthHash", withRecovery ? "recovery-hash-1" : ""},
            {"code", code}};
}

Session AccountServiceFixture::registerAccount(const std::string &email, const std::string &authHash)
{
    const auto answer = m_http->postJson("/orvane/auth/register", registration(email, authHash, mailCode(email)));
    EXPECT_EQ(answer.status, 200) << answer.body;
    return sessionOf(answer);
}

Session AccountServiceFixture::sessionOf(const HttpAnswer &answer)
{
    const auto json = answer.json();
    // value() throws on anything but an object, so other answers give an empty Session. A missing
    // key becomes an empty string.
    if (!json.is_object())
        return {};
    return {json.value("token", ""), json.value("refreshToken", ""), json.value("syncEpoch", "")};
}

HttpAnswer AccountServiceFixture::push(const std::string &token, const std::string &device,
                                       const std::string &ciphertext)
{
    // The build number sent is the same 100 that the service got as --min-client-build, the lowest
    // that meets the limit.
    return m_http->request("POST", "/orvane/sync/push",
                           nlohmann::json{{"deviceId", device}, {"ciphertext", ciphertext}}.dump(),
                           {{"Content-Type", "application/json"},
                            {"Authorization", "Bearer " + token},
                            {"X-Orvane-Client", std::to_string(kMinClientBuild)}});
}

HttpAnswer AccountServiceFixture::syncGet(const std::string &pathAndQuery, const std::string &token)
{
    return m_http->request(
        "GET", pathAndQuery, {},
        {{"Authorization", "Bearer " + token}, {"X-Orvane-Client", std::to_string(kMinClientBuild)}});
}

HttpAnswer AccountServiceFixture::pushSnapshot(const std::string &token, int64_t cursor, const std::string &ciphertext)
{
    // The device is always "device-a" here; the cursor goes out as a number, not as text.
    return m_http->request(
        "POST", "/orvane/sync/snapshot",
        nlohmann::json{{"deviceId", "device-a"}, {"coveringCursor", cursor}, {"ciphertext", ciphertext}}.dump(),
        {{"Content-Type", "application/json"},
         {"Authorization", "Bearer " + token},
         {"X-Orvane-Client", std::to_string(kMinClientBuild)}});
}

} // namespace orvane::test
