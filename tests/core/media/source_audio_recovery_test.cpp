// The salvage of interrupted recordings against the real repository: what becomes of each tee
// in the pending folder, and that a tee is only given up once its audio is safe elsewhere.

#include "core/media/source_audio_recovery.h"

#include "core/app/app_folders.h"
#include "support/note_store_fixture.h"
#include "core/media/source_audio.h"
#include "core/media/wav.h"
#include "platform/time/fake_time.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

class PendingAudioSalvage : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        m_notebook = notebook();
    }

    /// A pending placeholder note with a blank transcript, as a capture's start stores it.
    QString placeholder()
    {
        NewNote note;
        note.notebookId = m_notebook;
        note.title = QStringLiteral("Recording…");
        note.rawTranscript = QStringLiteral("   ");
        note.pending = true;
        return syncWait(repo().createNote(note));
    }
    /// Writes `bytes` bytes of PCM as `name` in the pending folder.
    static QString tee(const QString &name, qsizetype bytes)
    {
        EXPECT_TRUE(QDir().mkpath(pendingSourceDir()));
        const QString file = pendingSourceDir() + u'/' + name;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray pcm(bytes, '\0');
        for (qsizetype i = 0; i < bytes; ++i)
            pcm[i] = char(i % 251);
        out.write(pcm);
        return file;
    }
    Note note(const QString &id) { return *syncWait(repo().getNote(id)); }

    // Real time, but under a clock the test can read: the salvaged file is named by it.
    ScopedFakeTime m_time{QDateTime::currentMSecsSinceEpoch() * 1000 + 1};
    QString m_notebook;
};

TEST_F(PendingAudioSalvage, EachTeeIsSalvagedOrDroppedByWhatItsNoteNeeds)
{
    const QString waiting = placeholder();
    const QString withAudio = placeholder();
    syncWait(repo().updateNote(withAudio, NoteUpdate{.audioPath = QStringLiteral("/elsewhere/1.m4a")}));
    const QString finished = create(QStringLiteral("Done"), {QStringLiteral("text")}, m_notebook);

    const QString waitingTee = tee(waiting + QStringLiteral(".pcm"), 64000);
    const QString withAudioTee = tee(withAudio + QStringLiteral(".pcm"), 320);
    const QString finishedTee = tee(finished + QStringLiteral(".pcm"), 320);
    const QString goneTee = tee(uuid() + QStringLiteral(".pcm"), 320);
    const QString upperCase = tee(waiting + QStringLiteral(".PCM"), 320);
    const QString expectedWav = audioDir() + u'/' + QString::number(m_time.clock().nowMicros()) + QStringLiteral(".wav");

    syncWait(recoverPendingSourceAudio(repo()));

    const Note salvaged = note(waiting);
    EXPECT_EQ(salvaged.title, QStringLiteral("Voice note"));
    EXPECT_EQ(salvaged.audioPath, expectedWav);
    EXPECT_EQ(salvaged.audioDurationMs, 2000);
    EXPECT_TRUE(salvaged.pending);
    QFile wav(expectedWav);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    EXPECT_EQ(bytes.size(), 64044);
    EXPECT_EQ(bytes.left(44), wavHeader(64000));

    EXPECT_EQ(note(withAudio).audioPath, QStringLiteral("/elsewhere/1.m4a"));
    EXPECT_EQ(note(withAudio).title, QStringLiteral("Recording…"));
    EXPECT_EQ(note(finished).title, QStringLiteral("Done"));
    EXPECT_FALSE(note(finished).audioPath.has_value());
    for (const QString &gone : {waitingTee, withAudioTee, finishedTee, goneTee})
        EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
    EXPECT_TRUE(QFile::exists(upperCase));
}

TEST_F(PendingAudioSalvage, AnEmptyTeeGoesWithoutItsNoteBeingReadAndAnUnreadNoteKeepsItsTee)
{
    const QString empty = tee(placeholder() + QStringLiteral(".pcm"), 0);
    const QString full = tee(placeholder() + QStringLiteral(".pcm"), 320);
    // With the store closed every note read fails.
    syncWait(db().close());

    syncWait(recoverPendingSourceAudio(repo()));

    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_TRUE(QFile::exists(full));
    EXPECT_TRUE(QDir(audioDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(PendingAudioSalvage, AFailedConversionKeepsTheTeeForTheRetry)
{
    const QString id = placeholder();
    const QString teePath = tee(id + QStringLiteral(".pcm"), 3200);
    // Something in the way of the new recording's name.
    const QString blocked = audioDir() + u'/' + QString::number(m_time.clock().nowMicros()) + QStringLiteral(".wav");
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));

    syncWait(recoverPendingSourceAudio(repo()));
    EXPECT_TRUE(QFile::exists(teePath));
    EXPECT_FALSE(note(id).audioPath.has_value());

    ASSERT_TRUE(QDir(blocked).removeRecursively());
    EXPECT_TRUE(syncWait(recoverPendingSourceAudioFor(repo(), id)));
    EXPECT_FALSE(QFile::exists(teePath));
    EXPECT_EQ(note(id).audioPath, blocked);
    EXPECT_EQ(note(id).audioDurationMs, 100);

    // Nothing left to salvage.
    EXPECT_FALSE(syncWait(recoverPendingSourceAudioFor(repo(), id)));
}

} // namespace
} // namespace orvane::test
