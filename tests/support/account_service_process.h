#pragma once

// Runs orvane-account-service as a child process on a free port of 127.0.0.1, for tests that
// need the real service.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <signal.h>
#include <sys/types.h>

namespace orvane::test {

/// One running account service with its data, mail and log in a folder of the test's.
class AccountServiceProcess
{
public:
    /// Prepares a service whose files live under `folder`. `withMail` gives it a mail folder (else
    /// e-mail verification answers 503); `extraArgs` are added to its command line. Cloud processing
    /// runs the scripted engine unless `extraArgs` choose one with --pro-engine.
    explicit AccountServiceProcess(const QString &folder, QStringList extraArgs = {}, bool withMail = true)
        : m_folder(folder)
        , m_extraArgs(std::move(extraArgs))
        , m_withMail(withMail)
    {
    }

    ~AccountServiceProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    AccountServiceProcess(const AccountServiceProcess &) = delete;
    AccountServiceProcess &operator=(const AccountServiceProcess &) = delete;

    /// The service executable of this build.
    static QString binary() { return QStringLiteral(ORVANE_BINARY_DIR "/server/orvane-account-service"); }

    /// Starts the service and waits for its port; false with `error` set when it did not come up.
    bool start(QString *error = nullptr, int timeoutMs = 10000)
    {
        QDir().mkpath(m_folder);
        QFile::remove(portFile());
        QStringList args{QStringLiteral("--listen"),    QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--data-dir"),  dataDir(),
                         QStringLiteral("--port-file"), portFile()};
        if (m_withMail)
            args << QStringLiteral("--mail-dir") << mailDir();
        if (!m_extraArgs.contains(QStringLiteral("--pro-engine")))
            args << QStringLiteral("--pro-engine") << QStringLiteral("scripted");
        args << m_extraArgs;
        m_process.setStandardErrorFile(logFile(), QIODevice::Append);
        m_process.setStandardOutputFile(logFile(), QIODevice::Append);
        m_process.start(binary(), args);
        if (!m_process.waitForStarted(timeoutMs)) {
            if (error)
                *error = m_process.errorString();
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            QFile file(portFile());
            if (file.open(QIODevice::ReadOnly)) {
                m_port = QString::fromLatin1(file.readAll()).trimmed().toInt();
                if (m_port > 0)
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                break;
            QThread::msleep(5);
        }
        if (error)
            *error = QStringLiteral("the service did not start: ") + log();
        return false;
    }

    /// Sends `signal` (SIGTERM by default) and waits; the exit code, or -1 when it crashed or hung.
    int stop(int signal = 15, int timeoutMs = 10000)
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    /// The port it listens on (after start()).
    int port() const { return m_port; }
    /// The process id while it runs.
    qint64 processId() const { return m_process.processId(); }
    /// The service base URL: origin and "/orvane".
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/orvane").arg(m_port); }

    QString dataDir() const { return m_folder + QStringLiteral("/data"); }
    QString mailDir() const { return m_folder + QStringLiteral("/mail"); }
    QString portFile() const { return m_folder + QStringLiteral("/port"); }
    QString logFile() const { return m_folder + QStringLiteral("/service.log"); }

    /// Everything the service has logged so far.
    QString log() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    /// The code of the newest mail to `email` (as the service normalised it), or an empty text.
    QString latestCode(const QString &email) const
    {
        const QDir mail(mailDir());
        const QStringList names = mail.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name | QDir::Reversed);
        static const QRegularExpression code(QStringLiteral("code is (\\d{6})"));
        for (const QString &name : names) {
            QFile file(mail.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            if (!text.startsWith(QStringLiteral("To: ") + email + QStringLiteral("\r\n")))
                continue;
            const auto match = code.match(text);
            if (match.hasMatch())
                return match.captured(1);
        }
        return {};
    }

private:
    QString m_folder;
    QStringList m_extraArgs;
    bool m_withMail;
    QProcess m_process;
    int m_port = 0;
};

} // namespace orvane::test
