/*
 * Checks where the raw PCM of a note's recording lives, how its duration and presence are worked
 * out, and how SourceTee writes it. The fixture moves the application's folders into a temporary
 * directory, so the expected paths lie under data/audio/pending there. The path, duration and
 * listing tests compare return values with literals. The tee tests drive open, append, close and
 * discard in that order and look at the file on disk between the steps, including writes that a
 * device refuses and a folder that cannot be made.
 */
#include "core/media/source_audio.h"
#include "core/media/source_tee.h"

#include "core/app/app_folders.h"
#include "platform/media/media_exception.h"
#include "platform/time/clock.h"
#include "support/media_tools.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// Gives the same instant at each call, so that a file name made from the current microseconds can
// be compared with a literal.
class FixedClock final : public Clock
{
public:
    qint64 nowMicros() const override { return 1741944413589793; }
};

class PendingAudio : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")),
                                       path(QStringLiteral("tmp")));
    }
    // The roots are set through static calls and outlive the fixture object. Without the reset,
    // the next test in this process would still point at this test's temporary folder.
    void TearDown() override { AppFolders::resetRootsForTesting(); }

    // Spells the folder out rather than calling pendingSourceDir(), which keeps the expected paths
    // independent of the functions under test. The name carries its own extension.
    QString pending(const QString &name) const { return path(QStringLiteral("data/audio/pending/")) + name; }
};

} // namespace

TEST_F(PendingAudio, PathsFollowTheDataFolder)
{
    EXPECT_EQ(pendingSourceDir(), path(QStringLiteral("data/audio/pending")));
    EXPECT_EQ(pendingSourcePath(QStringLiteral("n-1")), pending(QStringLiteral("n-1.pcm")));
    EXPECT_FALSE(QFileInfo::exists(pendingSourceDir())) << "naming a folder creates nothing";

    FixedClock clock;
    // The clock is handed over by address and lives on this stack frame, so it has to be unset
    // before the test returns. The check in between is an EXPECT, which does not leave the
    // function on a mismatch and so cannot skip the reset.
    Clock::setCurrent(&clock);
    EXPECT_EQ(newRecordingPath(QStringLiteral("m4a")), path(QStringLiteral("data/audio/1741944413589793.m4a")));
    Clock::setCurrent(nullptr);
}

TEST_F(PendingAudio, DurationOfPcmBytes)
{
    struct Case {
        qint64 bytes;
        qint64 ms;
    };
    // At 32 bytes per millisecond the result is rounded to the nearest one, halves upwards: 15
    // bytes give 0 and 16 give 1, 47 bytes (1.47 ms) give 1 and 48 (1.5 ms) give 2.
    for (const Case c : {Case{32000, 1000}, Case{16, 1}, Case{15, 0}, Case{0, 0}, Case{48, 2}, Case{47, 1},
                         Case{115200000, 3600000}})
        EXPECT_EQ(pcmDurationMs(c.bytes), c.ms) << c.bytes;
}

TEST_F(PendingAudio, OnlyNonEmptyTeesCountAndOnlyLowerCasePcmIsListed)
{
    EXPECT_FALSE(hasPendingSourceAudio(QStringLiteral("a")));
    EXPECT_TRUE(listPendingTeeFiles().isEmpty()) << "no pending folder yet";

    // One call makes both the pending folder and a directory inside it whose name looks like a
    // tee. A directory must neither count as audio nor be listed.
    ASSERT_TRUE(QDir().mkpath(pendingSourceDir() + QStringLiteral("/nested.pcm")));
    ASSERT_TRUE(writeFile(pending(QStringLiteral("a.pcm")), QByteArray(2, '\0')));
    ASSERT_TRUE(writeFile(pending(QStringLiteral("empty.pcm")), {}));
    ASSERT_TRUE(writeFile(pending(QStringLiteral("UPPER.PCM")), QByteArray(2, '\0')));
    ASSERT_TRUE(writeFile(pending(QStringLiteral("notes.txt")), "x"));
    // Contains ".pcm" but does not end in it, so a match anywhere in the name would wrongly pick
    // it up.
    ASSERT_TRUE(writeFile(pending(QStringLiteral("a.pcm.part")), "x"));

    EXPECT_TRUE(hasPendingSourceAudio(QStringLiteral("a")));
    EXPECT_FALSE(hasPendingSourceAudio(QStringLiteral("empty")));
    EXPECT_FALSE(hasPendingSourceAudio(QStringLiteral("UPPER")));
    EXPECT_FALSE(hasPendingSourceAudio(QStringLiteral("nested")));

    const QList<PendingTeeFile> tees = listPendingTeeFiles();
    ASSERT_EQ(tees.size(), 2) << "a.pcm and empty.pcm; the empty one is for the salvage to delete";
    EXPECT_EQ(tees[0].noteId, QStringLiteral("a"));
    EXPECT_EQ(tees[0].path, pending(QStringLiteral("a.pcm")));
    EXPECT_EQ(tees[1].noteId, QStringLiteral("empty"));
}

TEST_F(PendingAudio, TeeCreatesItsFolderTruncatesAppendsAndDiscards)
{
    ASSERT_TRUE(QDir().mkpath(pendingSourceDir()));
    // The leftover is longer than the 1024 bytes written below, so old bytes that survived the
    // opening would show in the size.
    ASSERT_TRUE(writeFile(pending(QStringLiteral("n1.pcm")), QByteArray(5000, 'x')));

    int failures = 0;
    auto tee = SourceTee::open(QStringLiteral("n1"), [&](const QString &) { ++failures; });
    EXPECT_EQ(tee->path(), pendingSourcePath(QStringLiteral("n1")));
    EXPECT_EQ(QFileInfo(tee->path()).size(), 0) << "an older tee is truncated";
    tee->append(QByteArray(1000, '\1'));
    // An empty chunk is harmless: it adds nothing and is not reported as a failure, so the size is
    // 1000 + 0 + 24.
    tee->append(QByteArray());
    tee->append(QByteArray(24, '\2'));
    // Written straight through: a crash now would leave everything appended on disk.
    EXPECT_EQ(QFileInfo(tee->path()).size(), 1024);
    EXPECT_TRUE(hasPendingSourceAudio(QStringLiteral("n1")));
    EXPECT_TRUE(tee->close());
    // Appending after close() is ignored silently. The failure count below stays 0, so it is not
    // treated as a write error either.
    tee->append(QByteArray(10, '\3'));
    EXPECT_EQ(tee->bytesWritten(), 1024) << "a closed tee takes nothing more";
    EXPECT_EQ(readFile(tee->path()), QByteArray(1000, '\1') + QByteArray(24, '\2'));
    EXPECT_EQ(failures, 0);
    tee->discard();
    EXPECT_FALSE(QFileInfo::exists(pending(QStringLiteral("n1.pcm"))));
    tee->discard(); // a missing file is fine

    // Moves to a data root where nothing exists yet, so that open() has to create the audio and
    // pending folders itself.
    AppFolders::setRootsForTesting(path(QStringLiteral("fresh")), dir(), dir());
    auto fresh = SourceTee::open(QStringLiteral("n2"));
    EXPECT_TRUE(fresh->isOpen());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("fresh/audio/pending/n2.pcm"))).isFile());
}

TEST_F(PendingAudio, TeeWriteFailureIsReportedOnceAndLaterChunksAreDropped)
{
    // This Linux device can be opened for writing but fails each write with "no space left", which
    // makes the failure appear at append() and not at open().
    if (!QFileInfo(QStringLiteral("/dev/full")).exists())
        GTEST_SKIP() << "needs /dev/full";
    ASSERT_TRUE(QDir().mkpath(pendingSourceDir()));
    // The tee of n3 is a link to a device that refuses every write, like a full disk.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), pending(QStringLiteral("n3.pcm"))));
    QStringList errors;
    std::unique_ptr<SourceTee> tee = SourceTee::open(QStringLiteral("n3"), [&](const QString &e) { errors << e; });
    tee->append(QByteArray(512, '\1'));
    // The tee has already failed and closed itself, so this chunk is dropped without a second
    // report. close() then returns false to tell the caller that the file is incomplete, again
    // without calling back.
    tee->append(QByteArray(512, '\1'));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors.first().isEmpty());
    EXPECT_TRUE(tee->hasFailed());
    EXPECT_FALSE(tee->isOpen());
    EXPECT_EQ(tee->bytesWritten(), 0);
    EXPECT_FALSE(tee->close());
    EXPECT_EQ(errors.size(), 1);

    // The owner may drop the tee from inside the failure callback.
    QFile::remove(pending(QStringLiteral("n4.pcm")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), pending(QStringLiteral("n4.pcm"))));
    std::unique_ptr<SourceTee> owned;
    // The callback destroys the tee while its append() is still running, so append() must not
    // touch a member once it has called back. The pointer is declared beforehand because the
    // lambda captures it by reference.
    owned = SourceTee::open(QStringLiteral("n4"), [&](const QString &) { owned.reset(); });
    owned->append(QByteArray(16, '\1'));
    EXPECT_EQ(owned, nullptr);
}

TEST_F(PendingAudio, TeeThatCannotBeCreatedThrows)
{
    // A file where the pending folder should be.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("data/audio"))));
    // With a plain file at that path the folder cannot be created. A tee that cannot start is
    // reported by an exception, whereas a later write failure goes to the callback.
    ASSERT_TRUE(writeFile(path(QStringLiteral("data/audio/pending")), "in the way"));
    EXPECT_THROW(SourceTee::open(QStringLiteral("n5")), MediaException);
}
