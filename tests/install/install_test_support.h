#pragma once

// Helpers of the install and first-run tests: installing the build tree into a temporary prefix as a
// user would, an environment that keeps a run away from the user's own folders and keyring, and a
// program run on a terminal of its own (a pseudo-terminal) so that it can be asked for a password.

#include "support/temp_dir_fixture.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane::test {

/// `cmake --install` of this build tree into `prefix`; empty on success, else what it printed.
inline QString installBuildTree(const QString &prefix)
{
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(ORVANE_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(ORVANE_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(300000)) {
        install.kill();
        install.waitForFinished();
        return QStringLiteral("cmake --install did not finish");
    }
    const QString output = QString::fromLocal8Bit(install.readAll());
    if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("cmake --install failed") : output;
    return {};
}

/// Every file under `root` (links included), as paths relative to it.
inline QSet<QString> filesUnder(const QString &root)
{
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext())
        files.insert(base.relativeFilePath(it.next()));
    return files;
}

/// Runs `program` with `arguments` and gives what it printed (both streams); -1 as `exitCode`
/// when it did not end normally within two minutes.
inline QString runProgram(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    if (!finished)
        process.kill();
    process.waitForFinished();
    if (exitCode)
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll());
}

/// A home folder of its own under `root` and a session bus that does not exist, so that no
/// Secret Service can be reached and nothing lands in the user's folders or keyring.
inline QProcessEnvironment isolatedEnvironment(const QString &root)
{
    QDir(root).mkpath(QStringLiteral("home"));
    QDir(root).mkpath(QStringLiteral("run"));
    QFile::setPermissions(
        root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "GNOME_KEYRING_CONTROL", "DISPLAY",
             "WAYLAND_DISPLAY", "ORVANE_SECURE_CHILD"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    env.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/no-bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

/// A program run on a pseudo-terminal: what it prints can be waited for, and lines typed to it.
/// The program is ended (SIGKILL) if it still runs when this object goes.
class TerminalSession
{
public:
    TerminalSession(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        std::vector<std::string> argv{program.toStdString()};
        for (const QString &argument : arguments)
            argv.push_back(argument.toStdString());
        std::vector<std::string> envp;
        for (const QString &entry : env.toStringList())
            envp.push_back(entry.toStdString());
        std::vector<char *> argvPointers;
        for (std::string &argument : argv)
            argvPointers.push_back(argument.data());
        argvPointers.push_back(nullptr);
        std::vector<char *> envPointers;
        for (std::string &entry : envp)
            envPointers.push_back(entry.data());
        envPointers.push_back(nullptr);

        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
            ::_exit(127);
        }
    }
    ~TerminalSession()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    /// True when the session started.
    bool started() const { return m_pid > 0 && m_master >= 0; }

    /// Waits until `text` appears after what earlier waits found; false when the program ends or
    /// the time runs out first.
    bool waitFor(const QString &text, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (true) {
            const qsizetype at = output().indexOf(text, m_consumed);
            if (at >= 0) {
                m_consumed = at + text.size();
                return true;
            }
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || !readSome(int(left)))
                return false;
        }
    }

    /// Types `line` and Enter.
    void typeLine(const QByteArray &line)
    {
        const QByteArray bytes = line + '\n';
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            written += n;
        }
    }

    /// Reads until the program ends and gives its exit code; -1 when it did not end normally
    /// within `timeoutMs`.
    int finish(int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && readSome(int(timeoutMs - clock.elapsed())))
            ;
        int status = 0;
        if (::waitpid(m_pid, &status, clock.elapsed() < timeoutMs ? 0 : WNOHANG) != m_pid)
            return -1;
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /// Everything the program printed so far.
    QString output() const { return QString::fromUtf8(m_output); }

private:
    // Reads what is there, waiting up to `timeoutMs`; false at the end of the output or when
    // nothing came in time.
    bool readSome(int timeoutMs)
    {
        pollfd fd{m_master, POLLIN, 0};
        const int ready = ::poll(&fd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            return true;
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            return true;
        // Linux answers EIO once the program and its children have closed the terminal.
        if (n <= 0)
            return false;
        m_output.append(buffer, n);
        return true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    bool m_reaped = false;
    QByteArray m_output;
    qsizetype m_consumed = 0;
};

} // namespace orvane::test
