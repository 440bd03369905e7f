// The file side of the media sweep in a temporary application data folder: which files a folder
// sweep deletes, print-job sweeps and the sign-out wipe. Links must never lead a sweep outside
// the folder it sweeps.

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/media_sweep.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// In milliseconds, the unit of the ages and cutoffs below.
constexpr qint64 kHour = 3600 * 1000;

// Data, support and temporary files get separate roots in the test's folder, so no sweep or wipe
// here reaches the real ones.
class MediaSweepFiles : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")),
                                       path(QStringLiteral("temp")));
    }
    void TearDown() override { AppFolders::resetRootsForTesting(); }

    /// Writes `file` (creating its folder) and dates its last change `ageMillis` ago.
    static void put(const QString &file, qint64 ageMillis = 0)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("data");
        // Writes the buffered bytes out before the time is set; otherwise closing the file would
        // write them later and make it look new.
        ASSERT_TRUE(out.flush());
        ASSERT_TRUE(out.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(-ageMillis),
                                    QFileDevice::FileModificationTime));
    }
    // Lists folders and hidden entries too, and with the System filter even links whose target is
    // gone, so a leftover of any of these kinds is noticed.
    static QStringList entries(const QString &dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST(MediaSweepStem, IsTheTextBeforeTheFirstDot)
{
    // The cut is at the first dot, not the last: "a.b.c" gives "a". A name without a dot is
    // returned whole, and one that starts with a dot gives an empty stem.
    const std::pair<const char *, const char *> cases[] = {
        {"b7f1.m4a", "b7f1"}, {"a.b.c", "a"}, {"noext", "noext"}, {".hidden", ""}, {"", ""},
    };
    for (const auto &[name, stem] : cases)
        EXPECT_EQ(_stem(QString::fromLatin1(name)), QString::fromLatin1(stem)) << name;
}

TEST_F(MediaSweepFiles, SweepDeletesOnlyOldUnkeptPlainFiles)
{
    const QString audio = audioDir();
    put(audio + QStringLiteral("/old.wav"), 25 * kHour);
    put(audio + QStringLiteral("/recent.wav"), 2 * kHour);
    put(audio + QStringLiteral("/named.wav"), 25 * kHour);
    // Old enough to be deleted, but in a subfolder: the sweep handles only the folder it is given
    // and does not descend.
    put(pendingAudioDir() + QStringLiteral("/note.pcm"), 25 * kHour);
    // A link named like nothing any note keeps, pointing at an old file outside the folder.
    const QString outside = path(QStringLiteral("outside.wav"));
    put(outside, 48 * kHour);
    ASSERT_TRUE(QFile::link(outside, audio + QStringLiteral("/link.wav")));

    // With the limit at 24 hours, the files aged 25 hours are old and the one aged 2 hours is not.
    const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() - 24 * kHour;
    // The callback gets the file name with its extension and returns true for a file to keep.
    const int deleted = syncWait(
        _sweepDir(audio, cutoff, [](const QString &name) { return name == QStringLiteral("named.wav"); }));

    // Only old.wav goes. The link stays along with its target, although the target is 48 hours
    // old.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(entries(audio), (QStringList{QStringLiteral("link.wav"), QStringLiteral("named.wav"),
                                           QStringLiteral("pending"), QStringLiteral("recent.wav")}));
    EXPECT_TRUE(QFile::exists(pendingAudioDir() + QStringLiteral("/note.pcm")));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(MediaSweepFiles, AMissingFolderCountsZeroAndIsNotCreated)
{
    // With the present as cutoff and no keep rule, age would spare nothing, so the 0 comes from
    // the missing folder.
    EXPECT_EQ(syncWait(_sweepDir(audioCacheDir(), QDateTime::currentMSecsSinceEpoch(), {})), 0);
    EXPECT_FALSE(QFileInfo::exists(audioCacheDir()));
    EXPECT_FALSE(QFileInfo::exists(appDataDir()));
}

TEST_F(MediaSweepFiles, PrintJobSweepCountsTopLevelEntriesAndKeepsTheFolder)
{
    // Without a print folder there is nothing to count, and the sweep must not create it.
    EXPECT_EQ(syncWait(sweepPrintJobs()), 0);
    EXPECT_FALSE(QFileInfo::exists(printJobsDir()));

    put(printJobsDir() + QStringLiteral("/job1/index.html"));
    put(printJobsDir() + QStringLiteral("/job1/images/a.png"));
    put(printJobsDir() + QStringLiteral("/job2/index.html"));
    const QString outside = path(QStringLiteral("keep/page.html"));
    put(outside);
    // Inside the print folder a link is an entry like any other: it is removed and counted, but
    // its target stays.
    ASSERT_TRUE(QFile::link(QFileInfo(outside).absolutePath(), printJobsDir() + QStringLiteral("/linked")));

    // The three are job1, job2 and the link; job1 counts once although it holds two files.
    EXPECT_EQ(syncWait(sweepPrintJobs()), 3);
    EXPECT_TRUE(QFileInfo(printJobsDir()).isDir());
    EXPECT_TRUE(entries(printJobsDir()).isEmpty());
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(MediaSweepFiles, WipeRemovesAttachmentsRecordingsAndPrintJobs)
{
    const QString id = AttachmentStore::mintId();
    syncWait(AttachmentStore::write(id, QStringLiteral("png"), QByteArray("png")));
    put(audioDir() + QStringLiteral("/1.m4a"));
    put(pendingAudioDir() + QStringLiteral("/note.pcm"));
    put(printJobsDir() + QStringLiteral("/job/index.html"));
    // The image cache is not part of the wipe, and this file has to survive it.
    put(imageCacheDir() + QStringLiteral("/remote.jpg"));

    // No audio cache folder on this device.
    syncWait(wipeMediaFiles());

    EXPECT_FALSE(QFile::exists(attachmentFilePath(id, QStringLiteral("png"))));
    EXPECT_FALSE(QFileInfo::exists(audioDir()));
    // The audio cache folder did not exist before the wipe, which must neither fail on that nor
    // create it.
    EXPECT_FALSE(QFileInfo::exists(audioCacheDir()));
    // The listing is empty for a missing folder as well, so this checks that the jobs are gone,
    // not that the folder remains.
    EXPECT_TRUE(entries(printJobsDir()).isEmpty());
    EXPECT_TRUE(QFile::exists(imageCacheDir() + QStringLiteral("/remote.jpg")));
}

class ReviewFixMediaSweepLinks : public MediaSweepFiles
{
};

TEST_F(ReviewFixMediaSweepLinks, ALinkInPlaceOfASweptFolderIsNotFollowed)
{
    // Each swept folder is a link to a folder of someone else's, holding old files.
    const QString foreign = path(QStringLiteral("foreign"));
    // Together the two files give each sweep something to take: a job folder for the print sweep
    // and an old recording for the audio sweeps.
    put(foreign + QStringLiteral("/job/index.html"), 48 * kHour);
    put(foreign + QStringLiteral("/old.wav"), 48 * kHour);
    // The links below are placed in this folder, so it has to exist first.
    ASSERT_TRUE(QDir().mkpath(appDataDir()));
    ASSERT_TRUE(QFile::link(foreign, printJobsDir()));
    ASSERT_TRUE(QFile::link(foreign, audioDir()));
    ASSERT_TRUE(QFile::link(foreign, audioCacheDir()));

    // Here the print folder itself is the link, so nothing is counted, unlike a link lying inside
    // a real print folder, which is removed.
    EXPECT_EQ(syncWait(sweepPrintJobs()), 0);
    const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() - 24 * kHour;
    // The recording is 48 hours old against a limit of 24 and no keep rule is given, so only the
    // refusal to follow the link saves it.
    EXPECT_EQ(syncWait(_sweepDir(audioDir(), cutoff, {})), 0);
    EXPECT_EQ(syncWait(_sweepDir(audioCacheDir(), cutoff, {})), 0);
    EXPECT_EQ(entries(foreign), (QStringList{QStringLiteral("job"), QStringLiteral("old.wav")}));

    // The wipe removes the links themselves and nothing behind them.
    syncWait(wipeMediaFiles());
    // Asks about the link itself; an existence check would follow it and answer for the target
    // instead.
    EXPECT_FALSE(QFileInfo(audioDir()).isSymLink());
    EXPECT_FALSE(QFileInfo(audioCacheDir()).isSymLink());
    EXPECT_EQ(entries(foreign), (QStringList{QStringLiteral("job"), QStringLiteral("old.wav")}));
}

} // namespace
} // namespace orvane::test
