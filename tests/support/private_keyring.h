#pragma once

// Runs a test against a real Secret Service without touching the keyring of the session the
// tests run in. The test starts this same test binary again, filtered to itself, with
// ORVANE_SECURE_CHILD naming what the child does: either inside a private D-Bus session
// (dbus-run-session) with a throw-away home folder, where the child starts its own unlocked
// gnome-keyring (KeyringDaemon), or pointed at a session bus that does not exist.
//
//   TEST(Suite, Name)
//   {
//       if (isSecureChild("keyring")) { KeyringDaemon daemon; ASSERT_TRUE(daemon.waitUntilReady()); ...; return; }
//       runInPrivateKeyringSession("keyring");
//   }

#include "support/rerun_in_child.h"
#include "support/sync_wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvane::test {

inline constexpr char kSecureChildVariable[] = "ORVANE_SECURE_CHILD";

/// True in the child process started for `mode`.
inline bool isSecureChild(const char *mode)
{
    return qgetenv(kSecureChildVariable) == mode;
}

/// Parent side: runs the current test again in a child inside a private D-Bus session with a
/// throw-away home folder. Skips the test when gnome-keyring is not installed.
inline void runInPrivateKeyringSession(const char *mode)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtimeDir = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtimeDir));
    QFile::setPermissions(runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSecureChildVariable), QString::fromLatin1(mode));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    rerunInChild(env, ChildBus::privateSession);
}

/// Parent side: runs the current test again in a child whose session bus does not exist, so that
/// no Secret Service can be reached.
inline void runWithoutSecretService(const char *mode)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSecureChildVariable), QString::fromLatin1(mode));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + scratch.filePath(QStringLiteral("no-such-bus")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    rerunInChild(env, ChildBus::inherited);
}

/// Child side: a gnome-keyring-daemon of the child's private session, unlocked with a random
/// password and stopped when the child's test ends.
class KeyringDaemon
{
public:
    KeyringDaemon(const KeyringDaemon &) = delete;
    KeyringDaemon &operator=(const KeyringDaemon &) = delete;
    KeyringDaemon()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        // An empty password makes gnome-keyring ask through a prompter, which needs a display.
        m_process.write(QByteArray::number(QRandomGenerator::system()->generate64(), 16));
        m_process.closeWriteChannel();
    }
    ~KeyringDaemon()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    /// True once the Secret Service is on the bus and its default collection exists. The name is
    /// checked first so that the alias call cannot start a second daemon by bus activation.
    bool waitUntilReady()
    {
        auto bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.secrets");
        return waitUntil(
            [&] {
                if (m_process.state() == QProcess::NotRunning || !bus.interface()->isServiceRegistered(service))
                    return false;
                auto call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                           QStringLiteral("org.freedesktop.Secret.Service"),
                                                           QStringLiteral("ReadAlias"));
                call << QStringLiteral("default");
                call.setAutoStartService(false);
                const QDBusMessage reply = bus.call(call);
                return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                       && qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path()
                              != QStringLiteral("/");
            },
            std::chrono::seconds(30));
    }

    /// What the daemon printed so far.
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QProcess m_process;
};

} // namespace orvane::test
