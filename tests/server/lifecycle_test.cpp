/*
 * Runs the account service as a real process and checks what can be seen from outside: exit codes,
 * files, log text and answers. The fixture tests share m_service and m_http, and the restart test
 * replaces both. The command line and TLS tests start processes of their own, as they need other
 * arguments than the fixture's.
 */
#include "service_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace orvane::test;
using nlohmann::json;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class AccountServiceLifecycle : public AccountServiceFixture
{
};

} // namespace

// Both tokens are issued before the stop and used after it, so they hold only if the new process
// can still verify them from the data folder.
TEST_F(AccountServiceLifecycle, StopsCleanlyOnSigintAndKeepsItsKeyAcrossRestarts)
{
    const Session session = registerAccount("restart@example.com");
    const QFileInfo key(m_service->dataDir() + QStringLiteral("/token.key"));
    ASSERT_TRUE(key.exists());
    EXPECT_EQ(key.size(), 32);
    // Masking out the owner's read and write bits must leave nothing: mode 0600 passes, while 0640
    // would leave the group's read bit. Qt reports the rights of the owner and of the current user
    // separately, hence both pairs.
    EXPECT_EQ(key.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    // 2 is SIGINT on Linux. An orderly end means exit code 0 and the port file gone.
    EXPECT_EQ(m_service->stop(2), 0);
    EXPECT_FALSE(QFile::exists(m_service->portFile()));

    // A new process over the same data: the token it issued before still holds.
    m_service = std::make_unique<AccountServiceProcess>(dir(), serviceArgs());
    QString error;
    ASSERT_TRUE(m_service->start(&error)) << error.toStdString();
    // A client keeps its port for life, so the new process needs a new client.
    m_http = std::make_unique<HttpClient>(m_service->port());
    EXPECT_EQ(m_http->get("/orvane/pro/usage", session.token).status, 200);
    EXPECT_EQ(m_http->postJson("/orvane/auth/refresh", {{"refreshToken", session.refreshToken}}).status, 200);
}

// The error text is checked beside the status, which tells the service's own JSON answer from a
// bare 404.
TEST_F(AccountServiceLifecycle, UnknownRoutesAnswerJsonNotFound)
{
    for (const char *method : {"GET", "POST", "PUT", "DELETE"}) {
        const auto answer = m_http->request(method, "/orvane/nothing-here", "{}");
        EXPECT_EQ(answer.status, 404) << method;
        EXPECT_EQ(answer.error(), "not_found") << method;
    }
}

// Sends secrets by each way used here, in bodies, in a header and in a query string, through
// accepted and refused requests, and then searches the whole log for them.
TEST_F(AccountServiceLifecycle, NoSecretEverReachesTheLog)
{
    const std::string email = "secret@example.com";
    const std::string code = mailCode(email);
    const auto registered
        = m_http->postJson("/orvane/auth/register", registration(email, "auth-hash-that-must-stay-out", code));
    ASSERT_EQ(registered.status, 200);
    const Session session = sessionOf(registered);
    const auto refreshed = m_http->postJson("/orvane/auth/refresh", {{"refreshToken", session.refreshToken}});
    m_http->postJson("/orvane/auth/login", {{"email", email}, {"authHash", "wrong-hash-that-must-stay-out"}});
    // The token is put in the query as well, because a log of request lines would show it there.
    m_http->request("GET", "/orvane/pro/usage?token=" + session.token, {},
                    {{"Authorization", "Bearer " + session.token}});

    const std::string log = m_service->log().toStdString();
    // In an empty log no search could find anything, and the test would pass without proving a
    // thing.
    ASSERT_FALSE(log.empty());
    // An empty string is found at position 0 of any text, so an empty token would fail the check
    // below and not slip through.
    for (const std::string &secret :
         {code, session.token, session.refreshToken, sessionOf(refreshed).token, sessionOf(refreshed).refreshToken,
          std::string("auth-hash-that-must-stay-out"), std::string("wrong-hash-that-must-stay-out"),
          std::string("recovery-hash-1"), std::string("sealed-data-key")})
        EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret";
}

TEST(AccountServiceStart, RefusesBadCommandLines)
{
    const QString binary = AccountServiceProcess::binary();
    // In order: no arguments, a listen address alone, a port that is not a number, a certificate
    // without its key, and an unknown option.
    const QStringList bad[] = {
        {},
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")},
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:http"), QStringLiteral("--data-dir"),
         QStringLiteral("/tmp/x"), QStringLiteral("--port-file"), QStringLiteral("/tmp/x/p")},
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data-dir"),
         QStringLiteral("/tmp/x"), QStringLiteral("--port-file"), QStringLiteral("/tmp/x/p"),
         QStringLiteral("--tls-cert"), QStringLiteral("c.pem")},
        {QStringLiteral("--bogus"), QStringLiteral("1")},
    };
    for (const auto &args : bad) {
        QProcess process;
        process.start(binary, args);
        // A service that accepted the arguments would keep running, so this wait would time out
        // and fail the test.
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(process.readAllStandardError().isEmpty());
    }
}

// Makes a throwaway self-signed certificate valid for one day, then talks to the service through
// curl, since HttpClient knows no TLS.
TEST(AccountServiceTls, ServesHttpsWithTheGivenCertificate)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString cert = folder.filePath(QStringLiteral("cert.pem"));
    const QString key = folder.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl is not available";

    AccountServiceProcess service(folder.filePath(QStringLiteral("service")),
                                  {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
    QString error;
    ASSERT_TRUE(service.start(&error)) << error.toStdString();
    QProcess curl;
    // -k accepts the self-signed certificate. -w prints a line break and the status after the
    // body, so a body without line breaks gives exactly two lines.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-sk"), QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-w"),
                QStringLiteral("\n%{http_code}"), QStringLiteral("-d"),
                QStringLiteral(R"({"email":"a@b.c","authHash":"AA=="})"),
                QStringLiteral("https://127.0.0.1:%1/orvane/auth/login").arg(service.port())});
    // Only a curl that cannot run, hangs or crashes skips the test. A failed connection ends curl
    // normally and is caught by the checks on its output.
    if (!curl.waitForFinished(30000) || curl.exitStatus() != QProcess::NormalExit)
        GTEST_SKIP() << "curl is not available";
    const QStringList lines = QString::fromUtf8(curl.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("401"));
    EXPECT_EQ(lines[0], QStringLiteral(R"({"error":"invalid_credentials"})"));
    // Plain HTTP on the same port gets no answer.
    EXPECT_EQ(HttpClient(service.port()).get("/orvane/pro/usage").status, 0);
    EXPECT_EQ(service.stop(), 0);
}

// The requests are written by hand because HttpClient::request adds a Content-Length each time.
TEST_F(AccountServiceLifecycle, RequestsThatAnnounceNoBodyAreAnsweredAtOnce)
{
    const Session session = registerAccount("nobody@example.com");
    // The upload provides a real id to delete. If the answer holds no id text, the conversion to
    // std::string throws and the test fails here.
    const std::string id
        = m_http
              ->postMultipart("/orvane/audio/backup", Multipart().field("noteId", "n").file("audio", "a", "bytes"),
                              session.token)
              .json()["id"];
    // Neither request carries a length: waiting for a body would only end at the read time-out.
    const std::string requests[] = {
        "DELETE /orvane/audio/backup/" + id + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + session.token
            + "\r\n\r\n",
        "POST /orvane/auth/signout HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    };
    // In the order of the requests: the deletion succeeds, the sign-out without a token is
    // refused. Both are complete answers, which is what counts.
    const int expected[] = {200, 400};
    for (int i = 0; i < 2; ++i) {
        const int fd = m_http->connect();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, requests[i]));
        // If no head arrives within two seconds the status stays 0 and matches neither expected
        // value.
        EXPECT_EQ(readAnswer(fd, 2000).status, expected[i]) << requests[i];
        ::close(fd);
    }
}
