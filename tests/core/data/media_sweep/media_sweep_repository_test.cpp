// The repository's media sweep over a real store and data folder: which recordings, restored
// recordings and attachment files the notes still protect, and the once-a-day gate.

#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/media_sweep.h"
#include "support/note_store_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/time/fake_time.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// In milliseconds, the unit put() takes: 25 * kHour is 90,000,000 ms, an hour past a full day,
// while 2 * kHour lies well inside it.
constexpr qint64 kHour = 3600 * 1000;

class MediaSweepRepository : public NoteStoreTest
{
protected:
    /// Writes `file` (creating its folder) and dates its last change `ageMillis` ago.
    static void put(const QString &file, qint64 ageMillis)
    {
        // A fatal assertion returns from put() alone; the calling test runs on, with the failure
        // recorded.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("data");
        // The bytes must leave QFile's buffer before the date is set; written at close instead,
        // they would renew the modification time and make the file look new.
        ASSERT_TRUE(out.flush());
        // The age counts back from the system clock, not from a fake one, and setFileTime needs
        // the file still open.
        ASSERT_TRUE(out.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(-ageMillis),
                                    QFileDevice::FileModificationTime));
    }
    /// A note whose `column` holds `value`.
    QString noteWith(const QString &book, const char *column, const QString &value)
    {
        const QString id = create(QStringLiteral("Note"), {QStringLiteral("text")}, book);
        // A column name cannot be bound, so it is spliced into the text. The arguments follow the
        // placeholder numbers, id as ?1 and value as ?2, not their order in the statement.
        replicated(QStringLiteral("UPDATE notes SET %1 = ?2 WHERE id = ?1").arg(QLatin1String(column)), {id, value});
        return id;
    }
    static QString audio(const QString &name) { return audioDir() + u'/' + name; }
    static QString cached(const QString &name) { return audioCacheDir() + u'/' + name; }
};

TEST_F(MediaSweepRepository, NotesProtectTheirFilesAndDayOldOrphansGo)
{
    const QString book = notebook();
    const QString trashed = noteWith(book, "audio_path", audio(QStringLiteral("trashed.wav")));
    syncWait(repo().trashNote(trashed));
    noteWith(book, "audio_path", QStringLiteral("C:\\Users\\me\\AppData\\Orvane\\audio\\windows.m4a"));
    const QString deleted = noteWith(book, "audio_path", audio(QStringLiteral("deleted.wav")));
    syncWait(repo().deleteNote(deleted));
    noteWith(book, "audio_backup_id", QStringLiteral("held"));

    // Of the files from here on, deleted.wav, orphan.wav and released.m4a should go. Notes hold
    // trashed.wav, windows.m4a and held.m4a, fresh.wav and restored.m4a are two hours old, and
    // waiting.pcm stays although it is old and no note names it.
    put(audio(QStringLiteral("trashed.wav")), 25 * kHour);
    put(audio(QStringLiteral("windows.m4a")), 25 * kHour);
    put(audio(QStringLiteral("deleted.wav")), 25 * kHour);
    put(audio(QStringLiteral("orphan.wav")), 25 * kHour);
    put(audio(QStringLiteral("fresh.wav")), 2 * kHour);
    put(pendingAudioDir() + QStringLiteral("/waiting.pcm"), 25 * kHour);
    put(cached(QStringLiteral("held.m4a")), 25 * kHour);
    put(cached(QStringLiteral("released.m4a")), 25 * kHour);
    put(cached(QStringLiteral("restored.m4a")), 2 * kHour);

    // One image in a note's body, one indexed for a note that no longer references it.
    const QString kept = AttachmentStore::mintId();
    syncWait(AttachmentStore::write(kept, QStringLiteral("png"), QByteArray("png")));
    create(QStringLiteral("Picture"), {QStringLiteral("![a](%1)").arg(attachmentRef(kept, QStringLiteral("png")))},
           book);
    const QString dropped = AttachmentStore::mintId();
    syncWait(AttachmentStore::write(dropped, QStringLiteral("jpg"), QByteArray("jpg")));
    // This file was written a moment ago and still has to go: the age that spares fresh.wav gives
    // an indexed image no grace.
    plain(QStringLiteral("INSERT INTO attachments (id, note_id, ext, bytes, created_at) VALUES (?1, 'x', 'jpg', 3, 1)"),
          {dropped});

    // Three audio files and the dropped image make four.
    EXPECT_EQ(syncWait(repo().sweepMediaFiles()), 4);

    // Comparing the whole sorted listing catches a file wrongly deleted as well as one wrongly
    // kept.
    const QStringList audioLeft = QDir(audioDir()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(audioLeft, (QStringList{QStringLiteral("fresh.wav"), QStringLiteral("trashed.wav"),
                                      QStringLiteral("windows.m4a")}));
    EXPECT_TRUE(QFile::exists(pendingAudioDir() + QStringLiteral("/waiting.pcm")));
    const QStringList cacheLeft = QDir(audioCacheDir()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(cacheLeft, (QStringList{QStringLiteral("held.m4a"), QStringLiteral("restored.m4a")}));
    EXPECT_TRUE(QFile::exists(attachmentFilePath(kept, QStringLiteral("png"))));
    EXPECT_FALSE(QFile::exists(attachmentFilePath(dropped, QStringLiteral("jpg"))));
}

TEST_F(MediaSweepRepository, MissingFoldersCountZeroAndStayMissing)
{
    EXPECT_EQ(syncWait(repo().sweepMediaFiles()), 0);
    // A sweep that created the folders before listing them would also return 0, so their absence
    // is checked separately.
    EXPECT_FALSE(QFileInfo::exists(audioDir()));
    EXPECT_FALSE(QFileInfo::exists(audioCacheDir()));
}

TEST_F(MediaSweepRepository, SweepsAtMostOnceADay)
{
    // The fake clock takes microseconds. Starting it at the real time keeps it in step with the
    // dates put() writes.
    ScopedFakeTime time(QDateTime::currentMSecsSinceEpoch() * 1000 + 1);
    auto preferences = std::make_shared<InMemoryPreferences>();
    put(audio(QStringLiteral("first.wav")), 25 * kHour);

    EXPECT_EQ(syncWait(repo().maybeSweepMediaFiles(preferences)), 1);
    EXPECT_EQ(preferences->getInt(mediaSweepAtKey()), time.clock().nowMillis());

    // Already old enough to be swept, so the 0 below can come only from the gate.
    put(audio(QStringLiteral("second.wav")), 25 * kHour);
    time.advance(std::chrono::hours(23));
    EXPECT_EQ(syncWait(repo().maybeSweepMediaFiles(preferences)), 0);
    EXPECT_TRUE(QFile::exists(audio(QStringLiteral("second.wav"))));

    // 23 + 1 hours is exactly one day after the first sweep, so the limit itself already allows a
    // run. It also shows that the refused call left the stored time alone; otherwise just one hour
    // would have passed.
    time.advance(std::chrono::hours(1));
    EXPECT_EQ(syncWait(repo().maybeSweepMediaFiles(preferences)), 1);
    EXPECT_EQ(preferences->getInt(mediaSweepAtKey()), time.clock().nowMillis());
}

} // namespace
} // namespace orvane::test
