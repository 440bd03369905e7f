#pragma once

// Runs the current test again in a child process of this same test binary, filtered to itself,
// for tests that need an environment of their own (a private D-Bus session, a bus that does not
// exist, a library path). The test tells parent from child by a variable it puts into `env`.
// Header-only on Qt and GoogleTest, so that test executables without the app can use it too.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace orvane::test {

/// The session bus a child runs with.
enum class ChildBus {
    /// Whatever `env` says (DBUS_SESSION_BUS_ADDRESS as given, or none).
    inherited,
    /// A private session of its own, started by dbus-run-session and gone with the child.
    privateSession,
};

/// "Suite.Name" of the test that is running.
inline QString currentTestName()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()));
}

/// Runs the current test again in a child with `env` on `bus`, and expects the child to have run
/// this very test and passed.
inline void rerunInChild(QProcessEnvironment env, ChildBus bus)
{
    const QString name = currentTestName();
    QString program = QCoreApplication::applicationFilePath();
    QStringList arguments{QStringLiteral("--gtest_filter=") + name};
    if (bus == ChildBus::privateSession) {
        const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        ASSERT_FALSE(runSession.isEmpty()) << "dbus-run-session is not installed";
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        arguments.prepend(program);
        arguments.prepend(QStringLiteral("--"));
        program = runSession;
    }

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
    EXPECT_TRUE(output.contains(QStringLiteral("[       OK ] ") + name)) << output.toStdString();
}

} // namespace orvane::test
