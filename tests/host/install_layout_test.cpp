// Where the host finds the app: an installed copy (<prefix>/bin/orvane with <prefix>/lib/orvane) and
// a build tree (the program with its data folder), and the names it gives itself for the desktop.

#include "app_identity.h"
#include "host_test_support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

class InstallTreeHost : public test::TempDirTest
{
protected:
    // Runs the host copied to bin/ with `libraries` (path under the folder → library to copy there).
    int runWith(const QList<std::pair<QString, QString>> &libraries)
    {
        EXPECT_TRUE(QDir(dir()).mkpath(QStringLiteral("bin")));
        const QString exe = path(QStringLiteral("bin/orvane"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORVANE_HOST_EXE), exe));
        for (const auto &[target, library] : libraries) {
            EXPECT_TRUE(QDir(dir()).mkpath(QFileInfo(path(target)).path()));
            EXPECT_TRUE(QFile::copy(library, path(target))) << target.toStdString();
        }
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        // A root window that closes itself once shown.
        env.insert(QStringLiteral("ORVANE_STUB_ROOT_QML"),
            QStringLiteral("import QtQuick\nimport QtQuick.Window\nWindow { id: root; visible: false\n"
                           "  Timer { interval: 50; running: root.visible; onTriggered: root.close() } }\n"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir());
        process.start(exe, QStringList{});
        EXPECT_TRUE(process.waitForFinished(60000)) << "the host did not end";
        m_errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QByteArray m_errors;
};

TEST_F(InstallTreeHost, AnInstalledCopyTakesTheAppFromLibOrvaneBeforeData)
{
    // The data folder holds a library the host cannot start; lib/orvane holds the app.
    EXPECT_EQ(runWith({{QStringLiteral("lib/orvane/libapp.so"), test::stubAppPath()},
                  {QStringLiteral("bin/data/libapp.so"), test::stubWithoutEntryPath()}}),
        0)
        << m_errors.toStdString();
}

TEST_F(InstallTreeHost, WithoutLibOrvaneTheDataFolderServes)
{
    EXPECT_EQ(runWith({{QStringLiteral("bin/data/libapp.so"), test::stubAppPath()}}), 0) << m_errors.toStdString();
}

TEST(DesktopEntryHost, TheHostNamesItselfAfterItsDesktopEntry)
{
    SetApplicationIdentity();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("orvane"));
    EXPECT_EQ(QGuiApplication::applicationName(), QStringLiteral("Orvane"));
    EXPECT_EQ(QGuiApplication::organizationName(), QStringLiteral("Quarnby"));
}

} // namespace
