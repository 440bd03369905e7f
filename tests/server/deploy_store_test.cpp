#include "postgres_server.h"
#include "service_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using namespace orvane::test;
using nlohmann::json;

namespace {

/// Services over one PostgreSQL database of the test's own.
class AccountServiceDeployStore : public AccountServiceFixture
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        const std::string reason = PostgresServer::unavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        std::string error;
        m_postgres = PostgresServer::shared(&error);
        ASSERT_TRUE(m_postgres) << error;
        m_databaseUrl = QString::fromStdString(m_postgres->createDatabase(&error));
        ASSERT_FALSE(m_databaseUrl.isEmpty()) << error;
    }

    void TearDown() override
    {
        // A test that stopped the database leaves it running for the next one.
        if (m_postgres && !m_postgres->isRunning()) {
            EXPECT_TRUE(m_postgres->start());
        }
    }

    /// Starts a service named `name` on the test's database. Services of one test share the token
    /// key of the first one, as instances behind one load balancer must.
    std::unique_ptr<AccountServiceProcess> startService(const QString &name)
    {
        auto service = std::make_unique<AccountServiceProcess>(
            path(name), serviceArgs() + QStringList{QStringLiteral("--database"), m_databaseUrl});
        if (!m_firstDataDir.isEmpty()) {
            QDir().mkpath(service->dataDir());
            EXPECT_TRUE(QFile::copy(m_firstDataDir + QStringLiteral("/token.key"),
                                    service->dataDir() + QStringLiteral("/token.key")));
        }
        QString error;
        EXPECT_TRUE(service->start(&error)) << error.toStdString();
        if (m_firstDataDir.isEmpty())
            m_firstDataDir = service->dataDir();
        return service;
    }

    /// Registers an account through `service` and answers its access token.
    static std::string registerThrough(const AccountServiceProcess &service, const std::string &email)
    {
        const HttpClient http(service.port());
        EXPECT_EQ(http.postJson("/orvane/auth/verify/start", {{"email", email}}).status, 200);
        const std::string code = service.latestCode(QString::fromStdString(email)).toStdString();
        const auto answer = http.postJson("/orvane/auth/register", registration(email, "hash", code));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return sessionOf(answer).token;
    }

    static HttpAnswer pushTo(const HttpClient &http, const std::string &token, const std::string &device,
                             const std::string &ciphertext)
    {
        return http.request("POST", "/orvane/sync/push",
                            json{{"deviceId", device}, {"ciphertext", ciphertext}}.dump(),
                            {{"Content-Type", "application/json"},
                             {"Authorization", "Bearer " + token},
                             {"X-Orvane-Client", std::to_string(kMinClientBuild)}});
    }

    static HttpAnswer pullFrom(const HttpClient &http, const std::string &token, int64_t after)
    {
        return http.request(
            "GET", "/orvane/sync/pull?after=" + std::to_string(after), {},
            {{"Authorization", "Bearer " + token}, {"X-Orvane-Client", std::to_string(kMinClientBuild)}});
    }

    PostgresServer *m_postgres = nullptr;
    QString m_databaseUrl;
    QString m_firstDataDir;
};

} // namespace

TEST_F(AccountServiceDeployStore, TwoProcessesPushingToOneAccountGetIncreasingCursorsAndLoseNoPush)
{
    auto first = startService(QStringLiteral("first"));
    auto second = startService(QStringLiteral("second"));
    ASSERT_GT(first->port(), 0);
    ASSERT_GT(second->port(), 0);
    const std::string token = registerThrough(*first, "shared@example.com");

    constexpr int kWritersPerProcess = 4;
    constexpr int kPushesEach = 25;
    std::vector<std::vector<int64_t>> cursorsOf(2 * kWritersPerProcess);
    std::atomic<int> failures{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 2 * kWritersPerProcess; ++writer) {
        const int port = writer % 2 == 0 ? first->port() : second->port();
        writers.emplace_back([&, writer, port] {
            const HttpClient http(port);
            for (int i = 0; i < kPushesEach; ++i) {
                const auto answer = pushTo(http, token, "device-" + std::to_string(writer),
                                           "w" + std::to_string(writer) + "-" + std::to_string(i));
                if (answer.status != 200) {
                    ++failures;
                    continue;
                }
                cursorsOf[writer].push_back(answer.json().value("cursor", int64_t(0)));
            }
        });
    }
    // A device that follows the cursor while the others write must still see every push: a push
    // that took a cursor below one already seen would be skipped for good.
    std::vector<std::string> followed;
    std::thread follower([&] {
        const HttpClient http(second->port());
        int64_t after = 0;
        for (;;) {
            // Only a pull that starts after every writer has its answer is sure to see the last push.
            const bool writersDone = !writing;
            const auto page = pullFrom(http, token, after);
            if (page.status != 200) {
                ++failures;
                return;
            }
            const json body = page.json();
            for (const auto &item : body.value("items", json::array())) {
                if (item.value("cursor", int64_t(0)) <= after)
                    ++failures;
                after = item.value("cursor", int64_t(0));
                followed.push_back(item.value("ciphertext", ""));
            }
            if (writersDone && !body.value("hasMore", false))
                return;
        }
    });
    for (auto &writer : writers)
        writer.join();
    writing = false;
    follower.join();

    EXPECT_EQ(failures, 0);
    std::set<int64_t> all;
    for (const auto &cursors : cursorsOf) {
        EXPECT_EQ(cursors.size(), size_t(kPushesEach));
        EXPECT_TRUE(std::is_sorted(cursors.begin(), cursors.end()));
        all.insert(cursors.begin(), cursors.end());
    }
    constexpr int kTotal = 2 * kWritersPerProcess * kPushesEach;
    EXPECT_EQ(all.size(), size_t(kTotal)) << "two pushes got one cursor";
    EXPECT_EQ(followed.size(), size_t(kTotal));
    EXPECT_EQ(std::set<std::string>(followed.begin(), followed.end()).size(), size_t(kTotal));

    EXPECT_EQ(first->stop(), 0);
    EXPECT_EQ(second->stop(), 0);
}

TEST_F(AccountServiceDeployStore, ADatabaseThatGoesAwayAnswersUnavailableAndKeepsNoHalfWrite)
{
    auto service = startService(QStringLiteral("service"));
    const std::string token = registerThrough(*service, "outage@example.com");
    const HttpClient http(service->port());
    ASSERT_EQ(pushTo(http, token, "device-a", "before").status, 200);

    m_postgres->stop();
    for (const auto &answer :
         {pushTo(http, token, "device-a", "during"), pullFrom(http, token, 0), http.get("/orvane/pro/usage", token)}) {
        EXPECT_EQ(answer.status, 503) << answer.body;
        EXPECT_EQ(answer.error(), "store_unavailable");
    }

    ASSERT_TRUE(m_postgres->start());
    const auto after = pushTo(http, token, "device-a", "after");
    ASSERT_EQ(after.status, 200) << after.body;
    EXPECT_EQ(after.json().value("cursor", 0), 2) << "the push during the outage took a cursor";
    const json page = pullFrom(http, token, 0).json();
    std::vector<std::string> texts;
    for (const auto &item : page.value("items", json::array()))
        texts.push_back(item.value("ciphertext", ""));
    EXPECT_EQ(texts, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(service->stop(), 0);
}

TEST_F(AccountServiceDeployStore, AValueTheDatabaseCannotHoldIsRefusedAndChangesNothing)
{
    auto service = startService(QStringLiteral("service"));
    const std::string token = registerThrough(*service, "values@example.com");
    const HttpClient http(service->port());
    const auto put = [&](const std::string &settings) {
        return http.request("PUT", "/orvane/account/settings", json{{"settings", settings}}.dump(),
                            {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}});
    };
    ASSERT_EQ(put("kept").status, 200);
    // Stored as text, a NUL would cut the value short without a word.
    const auto refused = put(std::string("cut\0short", 9));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.error(), "invalid_request");
    EXPECT_EQ(http.get("/orvane/account/settings", token).json().value("settings", ""), "kept");
    EXPECT_EQ(service->stop(), 0);
}

TEST(AccountServiceDeployStart, AnUnreachableOrUnsafeDatabaseStopsTheStartSayingWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto path = [&folder](const QString &name) { return folder.filePath(name); };
    struct Case {
        const char *name;
        QString url;
        const char *says;
    };
    const Case cases[] = {
        {"nothing listening", QStringLiteral("postgresql://orvane@127.0.0.1:1/none?connect_timeout=2"),
         "cannot connect to PostgreSQL"},
        {"password in the URL", QStringLiteral("postgresql://orvane:hunter2-in-clear@127.0.0.1:1/none"), "passfile"},
        {"not a PostgreSQL URL", QStringLiteral("mysql://127.0.0.1/none"), "postgresql://"},
    };
    for (const Case &c : cases) {
        QProcess process;
        process.start(AccountServiceProcess::binary(),
                      {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data-dir"),
                       path(QStringLiteral("data")), QStringLiteral("--port-file"), path(QStringLiteral("port")),
                       QStringLiteral("--database"), c.url});
        ASSERT_TRUE(process.waitForFinished(20000)) << c.name;
        EXPECT_EQ(process.exitCode(), 2) << c.name;
        const QByteArray message = process.readAllStandardError();
        EXPECT_TRUE(message.contains(c.says)) << c.name << ": " << message.toStdString();
        EXPECT_FALSE(message.contains("hunter2")) << c.name;
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("port")))) << c.name;
    }
}
