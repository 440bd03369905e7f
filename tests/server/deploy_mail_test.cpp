/*
 * Runs the service with SMTP settings and follows a verification code: requested over HTTP, mailed
 * to a receiver on the same machine, read from the mail and used to register. Other tests cover
 * what the client and the log get when sending fails, and settings that must stop the service from
 * starting. smtpArgs ties the two sides together, so the receiver must exist first: its port goes
 * into the command line.
 */
#include "service_fixture.h"
#include "smtp_receiver.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orvane::test;

namespace {

constexpr const char *kPassword = "smtp-password-that-must-stay-out";

/// Starts its own services: each test needs other mail settings.
class AccountServiceDeployMail : public AccountServiceFixture
{
protected:
    void SetUp() override { TempDirTest::SetUp(); }

    /// The command line of a service that mails through `receiver`, signing in as "mailer".
    QStringList smtpArgs(const SmtpReceiver &receiver)
    {
        const QString passwordFile = path(QStringLiteral("smtp-password"));
        // Opening for writing empties the file, so repeated calls can share one path. It has to be
        // closed before the service starts, or the password might still sit in the buffer. The
        // newline is not part of the password: the receiver is expected to get it without.
        QFile file(passwordFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPassword);
        file.write("\n");
        file.close();
        return {QStringLiteral("--smtp-url"),           QStringLiteral("smtp://127.0.0.1:%1").arg(receiver.port()),
                QStringLiteral("--mail-from"),          QStringLiteral("codes@orvane.test"),
                QStringLiteral("--smtp-user"),          QStringLiteral("mailer"),
                QStringLiteral("--smtp-password-file"), passwordFile};
    }
};

// Gives the six digits as text, so a leading zero stays: "code is 012345" yields 012345. Without a
// match the result is empty, which the caller's length check catches.
std::string codeIn(const std::string &mail)
{
    static const QRegularExpression code(QStringLiteral("code is (\\d{6})"));
    return code.match(QString::fromStdString(mail)).captured(1).toStdString();
}

} // namespace

// The address goes in with capitals and has to come out in lower case, both in the envelope and in
// the To header; registration then uses the lower-case form.
TEST_F(AccountServiceDeployMail, CodesGoThroughSmtpFromTheSenderSignedInAndWork)
{
    SmtpReceiver receiver;
    ASSERT_GT(receiver.port(), 0);
    AccountServiceProcess service(path(QStringLiteral("service")), smtpArgs(receiver), false);
    QString error;
    ASSERT_TRUE(service.start(&error)) << error.toStdString();
    HttpClient http(service.port());

    const auto started = http.postJson("/orvane/auth/verify/start", {{"email", "New.User@Example.com"}});
    ASSERT_EQ(started.status, 200) << started.body;
    // Read straight after the answer, with no wait: a 200 has to mean that the mail was already
    // handed over.
    const auto mails = receiver.mails();
    ASSERT_EQ(mails.size(), 1u);
    const ReceivedMail &mail = mails.front();
    EXPECT_EQ(mail.user, "mailer");
    EXPECT_EQ(mail.password, kPassword);
    EXPECT_EQ(mail.mailFrom, "codes@orvane.test");
    EXPECT_EQ(mail.recipients, std::vector<std::string>{"new.user@example.com"});
    // Date and Message-ID vary from mail to mail, so just their beginnings are looked for; the
    // other headers are matched to the end of the line.
    for (const char *header : {"From: codes@orvane.test\r\n", "To: new.user@example.com\r\n",
                               "Subject: Your Orvane verification code\r\n", "Date: ", "Message-ID: <"})
        EXPECT_NE(mail.data.find(header), std::string::npos) << header << " missing from:\n" << mail.data;

    const std::string code = codeIn(mail.data);
    ASSERT_EQ(code.size(), 6u) << mail.data;
    const auto registered = http.postJson(
        "/orvane/auth/register", registration("new.user@example.com", "hash", code));
    EXPECT_EQ(registered.status, 200) << registered.body;

    // The log is searched after the stop, so that lines written while shutting down are covered
    // too.
    EXPECT_EQ(service.stop(), 0);
    const std::string log = service.log().toStdString();
    EXPECT_EQ(log.find(kPassword), std::string::npos) << "the log holds the SMTP password";
    EXPECT_EQ(log.find(code), std::string::npos) << "the log holds the code";
}

// Three causes, one answer: the client gets the same 503 whichever step failed, and the log has
// the mail.failed line.
TEST_F(AccountServiceDeployMail, ASendFailureAnswersUnavailable)
{
    struct Case {
        const char *name;
        SmtpReceiver::Refusal refusal;
        bool listening;
    };
    const Case cases[] = {
        {"recipient refused", SmtpReceiver::Refusal::Recipient, true},
        {"credentials refused", SmtpReceiver::Refusal::Credentials, true},
        {"nobody listening", SmtpReceiver::Refusal::None, false},
    };
    for (const Case &c : cases) {
        // Created even for the case without a listener, to obtain a port; the reset after smtpArgs
        // then leaves that port with nobody behind it.
        auto receiver = std::make_unique<SmtpReceiver>(c.refusal);
        const QStringList args = smtpArgs(*receiver);
        if (!c.listening)
            receiver.reset();
        AccountServiceProcess service(path(QString::fromUtf8(c.name)), args, false);
        QString error;
        ASSERT_TRUE(service.start(&error)) << error.toStdString();

        const auto answer = HttpClient(service.port()).postJson("/orvane/auth/verify/start", {{"email", "a@b.test"}});
        EXPECT_EQ(answer.status, 503) << c.name << ": " << answer.body;
        EXPECT_EQ(answer.error(), "verification_unavailable") << c.name;
        if (receiver) {
            EXPECT_TRUE(receiver->mails().empty()) << c.name;
        }
        EXPECT_EQ(service.stop(), 0) << c.name;
        EXPECT_TRUE(service.log().contains(QStringLiteral("mail.failed smtp: "))) << c.name;
    }
}

// Each case breaks one rule. The program must end by itself with exit code 2 and write a message
// to standard error.
TEST_F(AccountServiceDeployMail, IncompleteOrUnsafeMailSettingsStopTheStart)
{
    const QString passwordFile = path(QStringLiteral("password"));
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Just the last case passes this file, so that is where the check for "secret" in the message
    // counts.
    file.write("secret\n");
    file.close();
    const QString url = QStringLiteral("smtp://127.0.0.1:25");
    const QString from = QStringLiteral("codes@orvane.test");
    struct Case {
        const char *name;
        QStringList args;
    };
    const Case cases[] = {
        {"no sender", {QStringLiteral("--smtp-url"), url}},
        {"not an smtp URL", {QStringLiteral("--smtp-url"), QStringLiteral("file:///etc/passwd"),
                             QStringLiteral("--mail-from"), from}},
        {"user without password file",
         {QStringLiteral("--smtp-url"), url, QStringLiteral("--mail-from"), from, QStringLiteral("--smtp-user"),
          QStringLiteral("u")}},
        {"password file missing",
         {QStringLiteral("--smtp-url"), url, QStringLiteral("--mail-from"), from, QStringLiteral("--smtp-user"),
          QStringLiteral("u"), QStringLiteral("--smtp-password-file"), path(QStringLiteral("absent"))}},
        {"sender not an address", {QStringLiteral("--smtp-url"), url, QStringLiteral("--mail-from"),
                                   QStringLiteral("Codes <codes@orvane.test>")}},
        {"both a folder and SMTP",
         {QStringLiteral("--smtp-url"), url, QStringLiteral("--mail-from"), from, QStringLiteral("--mail-dir"),
          path(QStringLiteral("mail"))}},
        {"SMTP options without SMTP", {QStringLiteral("--smtp-password-file"), passwordFile}},
    };
    for (const Case &c : cases) {
        QProcess process;
        process.start(AccountServiceProcess::binary(),
                      QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                  QStringLiteral("--data-dir"), path(QStringLiteral("data")),
                                  QStringLiteral("--port-file"), path(QStringLiteral("port"))}
                          + c.args);
        // A service that did start would keep running, and this wait would fail after 10 s. The
        // exit code means something only once the process has finished.
        ASSERT_TRUE(process.waitForFinished(10000)) << c.name;
        EXPECT_EQ(process.exitCode(), 2) << c.name;
        const QByteArray message = process.readAllStandardError();
        EXPECT_FALSE(message.isEmpty()) << c.name;
        EXPECT_FALSE(message.contains("secret")) << c.name;
    }
}
