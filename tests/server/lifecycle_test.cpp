#include "service_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orvane::test;
using nlohmann::json;

namespace {

class AccountServiceLifecycle : public AccountServiceFixture
{
};

} // namespace

TEST_F(AccountServiceLifecycle, StopsCleanlyOnSigintAndKeepsItsKeyAcrossRestarts)
{
    const Session session = registerAccount("restart@example.com");
    const QFileInfo key(m_service->dataDir() + QStringLiteral("/token.key"));
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    EXPECT_EQ(m_service->stop(2), 0);
    EXPECT_FALSE(QFile::exists(m_service->portFile()));

    // A new process over the same data: the token it issued before still holds.
    m_service = std::make_unique<AccountServiceProcess>(dir(), serviceArgs());
    QString error;
    ASSERT_TRUE(m_service->start(&error)) << error.toStdString();
    m_http = std::make_unique<HttpClient>(m_service->port());
    EXPECT_EQ(m_http->get("/orvane/pro/usage", session.token).status, 200);
    EXPECT_EQ(m_http->postJson("/orvane/auth/refresh", {{"refreshToken", session.refreshToken}}).status, 200);
}

TEST_F(AccountServiceLifecycle, UnknownRoutesAnswerJsonNotFound)
{
    for (const char *method : {"GET", "POST", "PUT", "DELETE"}) {
        const auto answer = m_http->request(method, "/orvane/nothing-here", "{}");
        EXPECT_EQ(answer.status, 404) << method;
        EXPECT_EQ(answer.error(), "not_found") << method;
    }
}

TEST_F(AccountServiceLifecycle, NoSecretEverReachesTheLog)
{
    const std::string email = "secret@example.com";
    const std::string code = mailCode(email);
    const auto registered =
        m_http->postJson("/orvane/auth/register", registration(email, "auth-hash-that-must-stay-out", code));
    ASSERT_EQ(registered.status, 200);
    const Session session = sessionOf(registered);
    const auto refreshed = m_http->postJson("/orvane/auth/refresh", {{"refreshToken", session.refreshToken}});
    m_http->postJson("/orvane/auth/login", {{"email", email}, {"authHash", "wrong-hash-that-must-stay-out"}});
    m_http->request("GET", "/orvane/pro/usage?token=" + session.token, {}, {{"Authorization", "Bearer " + session.token}});

    const std::string log = m_service->log().toStdString();
    ASSERT_FALSE(log.empty());
    for (const std::string &secret : {code, session.token, session.refreshToken, sessionOf(refreshed).token,
                                      sessionOf(refreshed).refreshToken, std::string("auth-hash-that-must-stay-out"),
                                      std::string("wrong-hash-that-must-stay-out"), std::string("recovery-hash-1"),
                                      std::string("sealed-data-key")})
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret";
}

TEST(AccountServiceStart, RefusesBadCommandLines)
{
    const QString binary = AccountServiceProcess::binary();
    const QStringList bad[] = {
        {},
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:http"), QStringLiteral("--data-dir"), QStringLiteral("/tmp/x"),
         QStringLiteral("--port-file"), QStringLiteral("/tmp/x/p")},
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data-dir"), QStringLiteral("/tmp/x"),
         QStringLiteral("--port-file"), QStringLiteral("/tmp/x/p"), QStringLiteral("--tls-cert"), QStringLiteral("c.pem")},
        {QStringLiteral("--bogus"), QStringLiteral("1")},
    };
    for (const auto &args : bad) {
        QProcess process;
        process.start(binary, args);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(process.readAllStandardError().isEmpty());
    }
}
