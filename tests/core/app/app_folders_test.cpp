#include "core/app/app_folders.h"

#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QStandardPaths>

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
        {appTempDir(), path(QStringLiteral("tmp"))},
        {printJobsDir(), path(QStringLiteral("tmp/orvane_print"))},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.actual, row.expected);
}

TEST_F(FoldersInjected, NothingIsCreated)
{
    appDataDir();
    attachmentsDir();
    attachmentFilePath(QStringLiteral("id"), QStringLiteral("jpg"));
    audioDir();
    pendingAudioDir();
    audioCacheDir();
    imageCacheDir();
    printJobsDir();
    appSupportDir();
    preferencesFilePath();
    appTempDir();
    EXPECT_TRUE(QDir(dir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(FoldersPlatform, RootsAreThePlatformFolders)
{
    AppFolders::resetRootsForTesting();
    EXPECT_EQ(appDataDir(), QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    EXPECT_EQ(appSupportDir(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    EXPECT_TRUE(appDataDir().endsWith(QStringLiteral("/Quarnby/Orvane"))) << appDataDir().toStdString();
    EXPECT_NE(appDataDir(), appSupportDir());
    EXPECT_EQ(printJobsDir(), QDir::tempPath() + QStringLiteral("/orvane_print"));
}
