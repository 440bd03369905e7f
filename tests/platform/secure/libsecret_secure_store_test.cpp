#include "platform/secure/libsecret_secure_store.h"

#include "support/sync_wait.h"

#include <QCoreApplication>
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

using namespace orvane;
using orvane::test::syncWait;

// These tests never touch the keyring of the session they run in. Each one starts this same test
// binary again, filtered to itself, with ORVANE_SECURE_CHILD naming what the child does: either
// inside a private D-Bus session (dbus-run-session) with a throw-away gnome-keyring and home
// folder, or pointed at a session bus that does not exist.

namespace {

const char kChildVariable[] = "ORVANE_SECURE_CHILD";

bool isChild(const char *mode)
{
    return qgetenv(kChildVariable) == mode;
}

QString currentTestFilter()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                     QString::fromUtf8(info->name()));
}

QString currentTestOkLine()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("[       OK ] %1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                    QString::fromUtf8(info->name()));
}

// Runs the child and checks that it ran this very test and passed.
void expectChildPasses(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    ASSERT_TRUE(child.waitForStarted()) << child.errorString().toStdString();
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        FAIL() << "the child did not finish:\n" << child.readAll().toStdString();
    }
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(currentTestOkLine())) << output.toStdString();
}

// A gnome-keyring-daemon of the child's private session, unlocked with a random password and
// stopped when the child's test ends.
class KeyringDaemon
{
public:
    KeyringDaemon(const KeyringDaemon &) = delete;
    KeyringDaemon &operator=(const KeyringDaemon &) = delete;
    explicit KeyringDaemon(const QString &program)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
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

    // True once the Secret Service is on the bus and its default collection exists. The name is
    // checked first so that the alias call cannot start a second daemon by bus activation.
    bool waitUntilReady()
    {
        auto bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.secrets");
        return test::waitUntil(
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

    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QProcess m_process;
};

void runKeyringChecks()
{
    const QString daemonProgram = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    ASSERT_FALSE(daemonProgram.isEmpty());
    KeyringDaemon daemon(daemonProgram);
    ASSERT_TRUE(daemon.waitUntilReady()) << daemon.output().toStdString();

    LibsecretSecureStore store;
    const QString key = QStringLiteral("orvane_db_key_v1");
    const QString secret =
        QStringLiteral("s3cret “ü” 🔑 ") + QString::number(QRandomGenerator::global()->generate());

    EXPECT_EQ(syncWait(store.read(key)), std::nullopt);
    syncWait(store.write(key, secret));
    EXPECT_EQ(syncWait(store.read(key)), secret);

    // A second write replaces the entry rather than adding another one.
    syncWait(store.write(key, QStringLiteral("second")));
    EXPECT_EQ(syncWait(store.read(key)), QStringLiteral("second"));

    // A stored empty text is an entry, not an absence (the node id relies on this).
    const QString nodeKey = QStringLiteral("orvane_node_id");
    syncWait(store.write(nodeKey, QString()));
    EXPECT_EQ(syncWait(store.read(nodeKey)), QString());

    // Calls run in the order they were made, even when the caller does not wait in between.
    auto pendingWrite = store.write(nodeKey, QStringLiteral("ordered"));
    auto pendingRead = store.read(nodeKey);
    syncWait(std::move(pendingWrite));
    EXPECT_EQ(syncWait(std::move(pendingRead)), QStringLiteral("ordered"));

    // The entries live in the keyring, not in the store object.
    LibsecretSecureStore other;
    EXPECT_EQ(syncWait(other.read(key)), QStringLiteral("second"));

    syncWait(store.remove(key));
    EXPECT_EQ(syncWait(store.read(key)), std::nullopt);
    EXPECT_NO_THROW(syncWait(store.remove(key)));
    EXPECT_EQ(syncWait(store.read(nodeKey)), QStringLiteral("ordered"));
}

void runNoServiceChecks()
{
    LibsecretSecureStore store;
    const QString key = QStringLiteral("orvane_sync_session");
    const QString secret = QStringLiteral("refresh-token-7f3a9c");

    auto expectClearError = [&]<typename T>(QCoro::Task<T> task, const char *what) {
        SCOPED_TRACE(what);
        try {
            syncWait(std::move(task));
            ADD_FAILURE() << "no exception";
        } catch (const SecureStoreException &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("no system keyring (Secret Service) is reachable")))
                << e.what();
            EXPECT_TRUE(e.message().contains(key)) << e.what();
            EXPECT_FALSE(e.message().contains(secret)) << e.what();
        }
    };
    expectClearError(store.write(key, secret), "write");
    expectClearError(store.read(key), "read");
    expectClearError(store.remove(key), "remove");
}

} // namespace

TEST(SecureLibsecret, StoresReadsAndDeletesInAPrivateKeyring)
{
    if (isChild("keyring")) {
        runKeyringChecks();
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    ASSERT_FALSE(runSession.isEmpty()) << "dbus-run-session is not installed";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtimeDir = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtimeDir));
    QFile::setPermissions(runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("keyring"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    expectChildPasses(runSession,
                      {QStringLiteral("--"), QCoreApplication::applicationFilePath(), currentTestFilter()}, env);
}

TEST(SecureLibsecret, WithoutASecretServiceEveryCallFailsWithAClearError)
{
    if (isChild("no-service")) {
        runNoServiceChecks();
        return;
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("no-service"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + scratch.filePath(QStringLiteral("no-such-bus")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    expectChildPasses(QCoreApplication::applicationFilePath(), {currentTestFilter()}, env);
}
