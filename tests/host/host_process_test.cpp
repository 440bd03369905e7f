// The built host program, run as a user would: from its own folder, with its app in data/.

#include "host_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

class HostStartupProcess : public test::TempDirTest
{
protected:
    // Copies the host program into a folder of its own, with the stub app as data/libapp.so when asked.
    QString install(bool withApp)
    {
        const QString exe = path(QStringLiteral("orvane"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(ORVANE_HOST_EXE), exe));
        if (withApp) {
            EXPECT_TRUE(QDir(dir()).mkpath(QStringLiteral("data")));
            EXPECT_TRUE(QFile::copy(test::stubAppPath(), path(QStringLiteral("data/libapp.so"))));
        }
        return exe;
    }

    // Runs the program with its settings under config/ and the stub's root view `qml`.
    int run(const QString &exe, const QByteArray &qml = {})
    {
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Under an X server the offscreen platform makes the shared OpenGL context that the print
        // window's browser engine asks for through GLX, whose driver keeps a small allocation to
        // the end; the leak check would fail the run for it.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        if (!qml.isEmpty())
            env.insert(QStringLiteral("ORVANE_STUB_ROOT_QML"), QString::fromUtf8(qml));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir());
        process.start(exe, {QStringLiteral("--some-start-up-argument")});
        EXPECT_TRUE(process.waitForFinished(60000)) << "the host did not end";
        m_errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString placementFile() const { return path(QStringLiteral("config/Quarnby/Orvane.conf")); }

    QByteArray m_errors;
};

// A root window that reports the start-up arguments it sees and closes itself once it is shown,
// as a user would.
const QByteArray kClosingRoot = "import QtQuick\nimport QtQuick.Window\n"
                                "Window { id: root; visible: false\n"
                                "  Component.onCompleted:\n"
                                "    console.warn('arguments:', Qt.application.arguments.slice(1).join(' '))\n"
                                "  Timer { interval: 50; running: root.visible; onTriggered: root.close() } }\n";

TEST_F(HostStartupProcess, AloneInAFolderItExitsWithOneAndShowsNothing)
{
    const QString exe = install(false);
    EXPECT_EQ(run(exe, kClosingRoot), 1);
    EXPECT_TRUE(m_errors.contains("could not start")) << m_errors.toStdString();
    EXPECT_FALSE(QFile::exists(placementFile())) << "no window, so no placement";
}

TEST_F(HostStartupProcess, RunsUntilTheWindowClosesAndKeepsItsPlacement)
{
    const QString exe = install(true);
    ASSERT_TRUE(QDir(dir()).mkpath(QStringLiteral("config/Quarnby")));
    {
        QSettings seeded(placementFile(), QSettings::IniFormat);
        seeded.setValue(QStringLiteral("WindowLeft"), 100);
        seeded.setValue(QStringLiteral("WindowTop"), 80);
        seeded.setValue(QStringLiteral("WindowRight"), 700);
        seeded.setValue(QStringLiteral("WindowBottom"), 500);
        seeded.setValue(QStringLiteral("WindowMaximized"), 1);
    }
    EXPECT_EQ(run(exe, kClosingRoot), 0) << m_errors.toStdString();
    EXPECT_TRUE(m_errors.contains("arguments: --some-start-up-argument")) << m_errors.toStdString();

    QFile file(placementFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char *line :
         {"WindowLeft=100", "WindowTop=80", "WindowRight=700", "WindowBottom=500", "WindowMaximized=1"})
        EXPECT_TRUE(text.contains(line)) << line << " in\n" << text.toStdString();
}

} // namespace
