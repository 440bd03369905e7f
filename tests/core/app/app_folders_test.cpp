/*
 * Checks which paths the app folder functions return and what they create on disk. A fixture
 * points the data, support and temporary roots into a folder made for the test and resets them
 * afterwards, because the roots are static state shared by the whole process. The first tests
 * compare paths and show that asking for one leaves the disk alone, except for the private
 * temporary folder. The rest pin that folder's rules: mode 0700, narrowed again if wider, and an
 * exception when a link, a file or another user's folder is in its place.
 */
#include "core/app/app_folders.h"

#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

class FoldersInjected : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")),
                                       path(QStringLiteral("tmp")));
    }
    // Without the reset, a later test in this process would still resolve paths below this test's
    // temporary folder.
    void TearDown() override { AppFolders::resetRootsForTesting(); }
};

} // namespace

TEST_F(FoldersInjected, PathsAreTheRootsJoinedWithTheFixedNames)
{
    const QString data = path(QStringLiteral("data"));
    const struct {
        QString actual;
        QString expected;
    } rows[] = {
        {appDataDir(), data},
        {attachmentsDir(), data + QStringLiteral("/attachments")},
        {attachmentFilePath(QStringLiteral("3f2c9a1e-7b7d-4c1e-9a55-0d3c6b1f2e4a"), QStringLiteral("png")),
         data + QStringLiteral("/attachments/3f2c9a1e-7b7d-4c1e-9a55-0d3c6b1f2e4a.png")},
        {audioDir(), data + QStringLiteral("/audio")},
        {pendingAudioDir(), data + QStringLiteral("/audio/pending")},
        {audioCacheDir(), data + QStringLiteral("/audio_cache")},
        {imageCacheDir(), data + QStringLiteral("/image_cache")},
        {appSupportDir(), path(QStringLiteral("support"))},
        {preferencesFilePath(), path(QStringLiteral("support/preferences.json"))},
        {privateTempDir(), path(QStringLiteral("tmp"))},
        {printJobsDir(), path(QStringLiteral("tmp/orvane_print"))},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.actual, row.expected);
}

TEST_F(FoldersInjected, NothingButThePrivateTemporaryFolderIsCreated)
{
    appDataDir();
    attachmentsDir();
    attachmentFilePath(QStringLiteral("id"), QStringLiteral("jpg"));
    audioDir();
    pendingAudioDir();
    audioCacheDir();
    imageCacheDir();
    appSupportDir();
    preferencesFilePath();
    // Hidden entries are listed too, so a dot-folder created by one of the calls above would also
    // fail the check.
    EXPECT_TRUE(QDir(dir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The print folder lies inside the private temporary folder, so asking for it creates tmp as a
    // side effect, while orvane_print itself stays missing.
    printJobsDir();
    EXPECT_EQ(QDir(dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("tmp")});
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty()) << "the print folder is its writer's to create";
}

TEST(FoldersPlatform, RootsAreThePlatformFolders)
{
    AppFolders::resetRootsForTesting();
    EXPECT_EQ(appDataDir(), QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    EXPECT_EQ(appSupportDir(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    EXPECT_TRUE(appDataDir().endsWith(QStringLiteral("/Quarnby/Orvane"))) << appDataDir().toStdString();
    EXPECT_NE(appDataDir(), appSupportDir());
}

namespace {

// Returns the permission bits of the entry itself: lstat does not follow a link, and the mask
// drops the file type bits. If lstat fails, the zeroed struct gives mode 0 and the expectation
// reports the path.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

class ReviewFixPrivateTemp : public FoldersInjected
{
};

} // namespace

TEST(ReviewFixPrivateTempPlatform, LivesInThisUsersCacheFolderNotTheSharedTemporaryFolder)
{
    // A cache folder of the test's own, not the real one of whoever runs the tests.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // An unset variable and an empty one both read back as an empty array, so whether it was set
    // is kept separately for the restore at the end.
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    AppFolders::resetRootsForTesting();

    // From here on the checks are non-fatal, so a failure still reaches the lines that restore the
    // variable.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    EXPECT_TRUE(cache.startsWith(home.path()));
    EXPECT_EQ(privateTempDir(), cache + QStringLiteral("/tmp"));
    EXPECT_EQ(printJobsDir(), cache + QStringLiteral("/tmp/orvane_print"));
    EXPECT_EQ(modeOf(privateTempDir()), 0700u);

    if (hadCache)
        qputenv("XDG_CACHE_HOME", cacheBefore);
    else
        qunsetenv("XDG_CACHE_HOME");
}

TEST_F(ReviewFixPrivateTemp, IsMadeOwnerOnlyAndAWiderOneIsNarrowed)
{
    const QString made = privateTempDir();
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(modeOf(made), 0700u);

    // chmod ignores the umask, so the folder really is 0777 before the second call has to bring it
    // back to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(made).constData(), 0777), 0);
    EXPECT_EQ(privateTempDir(), made);
    EXPECT_EQ(modeOf(made), 0700u);
}

TEST_F(ReviewFixPrivateTemp, RefusesALinkAFileOrAFolderOfAnotherUser)
{
    const QString place = path(QStringLiteral("tmp"));
    const QString target = path(QStringLiteral("someone-elses"));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);

    ASSERT_TRUE(QFile::link(target, place));
    EXPECT_THROW(privateTempDir(), AppFolderException);
    EXPECT_THROW(printJobsDir(), AppFolderException);
    EXPECT_EQ(modeOf(target), 0755u) << "the link's target is not touched";
    ASSERT_TRUE(QFile::remove(place));

    QFile file(place);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_THROW(privateTempDir(), AppFolderException);
    ASSERT_TRUE(QFile::remove(place));

    // Only root can hand a folder to another user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder of another user";
    ASSERT_TRUE(QDir().mkpath(place));
    ASSERT_EQ(::chown(QFile::encodeName(place).constData(), 65534, 65534), 0);
    // Root may change the mode of this folder, so a failing chmod cannot be what raises the
    // exception; the owner has to be looked at.
    EXPECT_THROW(privateTempDir(), AppFolderException);
}
