// `cmake --install` as a user runs it, into a temporary prefix, and the installed program started
// from there.

#include "install_test_support.h"

#include "support/sync_wait.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace orvane::test;

namespace {

// Each test here works on a fresh install made in its own temporary folder, so what one test runs
// or writes cannot show up in another's file list.
class InstallTree : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        const QString failure = installBuildTree(prefix());
        // installBuildTree answers with the failure text, and an empty string means success. A
        // fatal failure in SetUp makes GoogleTest skip the test body, so no test looks into a
        // half-installed prefix.
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    QString prefix() const { return path(QStringLiteral("prefix")); }
};

// The run paths written into an ELF file, as readelf shows them.
QStringList runPaths(const QString &file)
{
    int exitCode = 0;
    const QString dynamic = runProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), file}, &exitCode);
    // This has to be EXPECT, since the ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    EXPECT_EQ(exitCode, 0) << dynamic.toStdString();
    QStringList paths;
    // Takes the bracketed part of an RPATH or RUNPATH entry. For "(RUNPATH) Library runpath:
    // [$ORIGIN:/opt/x]" the capture is "$ORIGIN:/opt/x", which the loop splits into two paths. A
    // dot does not match a line break, so a match stays within its entry. A file without such an
    // entry gives an empty list.
    static const QRegularExpression entry(QStringLiteral(R"(\((?:RPATH|RUNPATH)\).*\[(.*)\])"));
    for (auto it = entry.globalMatch(dynamic); it.hasNext();)
        paths += it.next().captured(1).split(u':');
    return paths;
}

TEST_F(InstallTree, PutsTheProgramTheAppWithItsEnginesTheDesktopFilesAndTheServiceUnderThePrefix)
{
    // The whole set is compared, so an extra file under the prefix fails the test just as a
    // missing one does. A newly installed file has to be added here.
    const QSet<QString> expected{
        QStringLiteral("bin/orvane"),
        QStringLiteral("lib/orvane/libapp.so"),
        QStringLiteral("lib/orvane/liborvane_whisper.so"),
        QStringLiteral("lib/orvane/liborvane_llama.so"),
        QStringLiteral("lib/orvane/liborvane_media.so"),
        QStringLiteral("lib/orvane/liborvane_secret.so"),
        QStringLiteral("lib/orvane/liborvane_audio.so"),
        QStringLiteral("lib/orvane/liborvane_highlight.so"),
        QStringLiteral("lib/orvane/liborvane_sqlite.so"),
        QStringLiteral("lib/orvane/liborvane_crypto.so"),
        QStringLiteral("lib/orvane/liborvane_aac.so"),
        QStringLiteral("lib/orvane/liborvane_player.so"),
        QStringLiteral("lib/orvane/liborvane_print.so"),
        QStringLiteral("share/applications/orvane.desktop"),
        QStringLiteral("share/icons/hicolor/scalable/apps/orvane.svg"),
        QStringLiteral("share/icons/hicolor/256x256/apps/orvane.png"),
        QStringLiteral("share/metainfo/com.quarnby.orvane.metainfo.xml"),
        QStringLiteral("bin/orvane-account-service"),
        QStringLiteral("share/doc/orvane-account-service/orvane-account-service.service"),
        QStringLiteral("share/doc/orvane-account-service/README.md"),
    };
    EXPECT_EQ(filesUnder(prefix()), expected);

    for (const char *program : {"bin/orvane", "bin/orvane-account-service"})
        EXPECT_TRUE(QFileInfo(prefix() + u'/' + QLatin1String(program)).isExecutable()) << program;

    // The libraries find each other beside themselves; nothing points back into the build tree.
    for (const char *library :
         {"libapp.so", "liborvane_whisper.so", "liborvane_llama.so", "liborvane_media.so", "liborvane_secret.so",
          "liborvane_audio.so", "liborvane_highlight.so", "liborvane_sqlite.so", "liborvane_crypto.so",
          "liborvane_aac.so", "liborvane_player.so", "liborvane_print.so"})
        EXPECT_EQ(runPaths(prefix() + QStringLiteral("/lib/orvane/") + QLatin1String(library)),
            QStringList{QStringLiteral("$ORIGIN")})
            << library;
    // The programs are held to less than the libraries: they may have other run paths or none, as
    // long as no path starts with the build folder.
    for (const char *program : {"bin/orvane", "bin/orvane-account-service"}) {
        for (const QString &runPath : runPaths(prefix() + u'/' + QLatin1String(program)))
            EXPECT_FALSE(runPath.startsWith(QStringLiteral(ORVANE_BINARY_DIR)))
                << program << " looks in " << runPath.toStdString();
    }

    // The unit example starts the service installed beside it, and systemd can read it.
    const QString unitFile
        = prefix() + QStringLiteral("/share/doc/orvane-account-service/orvane-account-service.service");
    QFile unit(unitFile);
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    // The space at the end of the expected text makes the program path end there, so a longer file
    // name with the same beginning does not match.
    EXPECT_TRUE(
        QString::fromUtf8(unit.readAll())
            .contains(QStringLiteral("ExecStart=") + prefix() + QStringLiteral("/bin/orvane-account-service ")));
    // An empty result means the tool is not on the PATH. The check is then left out and the test
    // can still pass.
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (!analyze.isEmpty()) {
        int exitCode = 0;
        const QString report = runProgram(analyze, {QStringLiteral("verify"), unitFile}, &exitCode);
        EXPECT_EQ(exitCode, 0) << report.toStdString();
        // Output of any kind fails the test, even when the exit code is 0.
        EXPECT_TRUE(report.trimmed().isEmpty()) << report.toStdString();
    }
}

// Two signs are needed together: the loader's trace shows which libapp.so was mapped, and the
// support folder shows that the app's own code ran after that.
TEST_F(InstallTree, TheInstalledProgramStartsTheAppFromLibOrvane)
{
    QProcessEnvironment env = isolatedEnvironment(path(QStringLiteral("user")));
    // The dynamic loader reports each library it maps, and who asked for it.
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    QProcess orvane;
    orvane.setProcessEnvironment(env);
    orvane.setWorkingDirectory(dir());
    orvane.start(prefix() + QStringLiteral("/bin/orvane"), QStringList{});
    ASSERT_TRUE(orvane.waitForStarted());

    const QString library = prefix() + QStringLiteral("/lib/orvane/libapp.so");
    // The app's start creates its support folder (the event log's home) before its window exists.
    const QString support = path(QStringLiteral("user/home/.config/Quarnby/Orvane"));
    QString errors;
    // The error output is drained on each poll and collected, because the two signs may come at
    // different times. A process that has ended also stops the wait, so an early exit does not
    // cost the full 60 seconds; the expectations on the trace and the folder then tell the two
    // outcomes apart.
    const bool started = waitUntil(
        [&] {
            errors += QString::fromLocal8Bit(orvane.readAllStandardError());
            return (errors.contains(QStringLiteral("file=") + library) && QFileInfo::exists(support))
                || orvane.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(60));
    if (orvane.state() != QProcess::NotRunning) {
        // The app gets ten seconds to end by itself before it is killed.
        orvane.terminate();
        if (!orvane.waitForFinished(10000))
            orvane.kill();
    }
    orvane.waitForFinished();
    // What was written between the last poll and the exit is still in the pipe, so it is read once
    // more before the trace is judged.
    errors += QString::fromLocal8Bit(orvane.readAllStandardError());
    ASSERT_TRUE(started) << "the app did not start";

    // "generating link map": the file was mapped, not merely tried.
    EXPECT_TRUE(errors.contains(QStringLiteral("file=") + library + QStringLiteral(" [0];  generating link map")))
        << errors.right(4000).toStdString();
    // The trace must not name a libapp.so in a data folder either. Only the last 4000 characters
    // are printed on failure, as the loader's trace is long.
    EXPECT_FALSE(errors.contains(QStringLiteral("data/libapp.so"))) << errors.right(4000).toStdString();
    EXPECT_TRUE(QFileInfo::exists(support)) << errors.right(4000).toStdString();
}

} // namespace
