/*
 * Checks how a capture ends when it does not succeed: the clean-up of a failed placeholder note,
 * the error ending and cancel. The clean-up is called directly on notes built by hand, so each
 * combination of transcript, stored audio path and pending PCM can be set up without a real
 * failure. The error and cancel tests begin a real recording first, because they check what that
 * recording holds: its models, its clock, its temporary audio and its host state.
 */
#include "capture_controller_fixture.h"

#include "core/app/app_folders.h"

#include <QDir>
#include <QFile>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

class CaptureEndings : public CaptureControllerTest
{
protected:
    /// A pending placeholder as a recording leaves it, with a raw transcript when given.
    QString placeholder(std::optional<QString> rawTranscript = std::nullopt)
    {
        // The note is built directly in the repository, with no recording behind it, so a test
        // decides which audio, if any, belongs to it.
        NewNote note;
        note.title = u"Recording\u2026"_s;
        note.blocks = paragraphs({u"Capturing audio for note transcription\u2026"_s});
        note.notebookId = inbox;
        note.pending = true;
        note.rawTranscript = std::move(rawTranscript);
        return syncWait(repo().createNote(note));
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The file is closed when this object goes out of scope, so the bytes are on disk by the
        // time the helper returns.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Reads the repository on each call, so two calls around a clean-up see the note before and
    // after it.
    std::optional<Note> note(const QString &id) { return syncWait(repo().getNote(id)); }
};

} // namespace

// The outcome depends on what the note still has. A transcript leaves it untouched; usable audio
// turns it into a pending "Voice note" with an explanatory body; with neither it is deleted.
TEST_F(CaptureEndings, AFailedCaptureKeepsATranscriptSalvagesItsAudioOrDeletesItsNote)
{
    start();
    const QString failedBody =
        u"Processing didn\u2019t finish, but your recording is saved. Open the \u22ef menu and click \u201cGenerate "
        u"from audio\u201d to try again."_s;

    // A note with a transcript stays exactly as it is, so that it can be finished later.
    const QString transcribed = placeholder(u"  what was said  "_s);
    syncWait(controller()._cleanupFailedPlaceholder(transcribed));
    ASSERT_TRUE(note(transcribed));
    EXPECT_EQ(note(transcribed)->title, u"Recording\u2026"_s);
    EXPECT_EQ(note(transcribed)->blocks[0].text, u"Capturing audio for note transcription\u2026"_s);

    // Only the pending PCM is left: it becomes the note's WAV recording.
    const QString teed = placeholder();
    const QByteArray pcm = FakeRecorder::tone(1000);
    writeFile(pendingSourcePath(teed), pcm);
    syncWait(controller()._cleanupFailedPlaceholder(teed));
    const std::optional<Note> salvaged = note(teed);
    ASSERT_TRUE(salvaged);
    EXPECT_EQ(salvaged->title, u"Voice note"_s);
    EXPECT_TRUE(salvaged->pending);
    ASSERT_EQ(salvaged->blocks.size(), 1);
    EXPECT_EQ(salvaged->blocks[0].text, failedBody);
    ASSERT_TRUE(salvaged->audioPath);
    EXPECT_TRUE(salvaged->audioPath->startsWith(audioDir() + u'/'));
    EXPECT_TRUE(salvaged->audioPath->endsWith(u".wav"_s));
    // A WAV file is a 44-byte header followed by the PCM. One second of this tone is 32000 bytes,
    // so the file has 32044.
    EXPECT_EQ(QFileInfo(*salvaged->audioPath).size(), 44 + pcm.size());
    EXPECT_EQ(salvaged->audioDurationMs, 1000);
    EXPECT_FALSE(QFile::exists(pendingSourcePath(teed)));

    // A kept recording survives as it is.
    const QString kept = placeholder();
    const QString keptPath = audioDir() + u"/1741944413589793.m4a"_s;
    writeFile(keptPath, "aac");
    NoteUpdate withAudio;
    withAudio.audioPath = keptPath;
    // The stored path is what marks the recording as kept; the file alone would not be tied to the
    // note.
    syncWait(repo().updateNote(kept, withAudio));
    syncWait(controller()._cleanupFailedPlaceholder(kept));
    EXPECT_EQ(note(kept)->title, u"Voice note"_s);
    EXPECT_EQ(note(kept)->audioPath, keptPath);
    EXPECT_TRUE(QFile::exists(keptPath));

    // Nothing was kept: the note goes.
    const QString empty = placeholder();
    syncWait(controller()._cleanupFailedPlaceholder(empty));
    EXPECT_FALSE(note(empty));

    // A stored path outside the audio folders counts as no recording, and that file is never
    // deleted with the note.
    const QString elsewhere = placeholder();
    const QString outside = path(u"documents/thesis.m4a"_s);
    writeFile(outside, "not ours");
    NoteUpdate foreign;
    foreign.audioPath = outside;
    syncWait(repo().updateNote(elsewhere, foreign));
    syncWait(controller()._cleanupFailedPlaceholder(elsewhere));
    EXPECT_FALSE(note(elsewhere));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(CaptureEndings, TheErrorEndingLogsTheStageReleasesTheModelsAndNotifiesWhenBackgrounded)
{
    start();
    // With source audio not kept and no sound pushed, the clean-up finds nothing to salvage, which
    // is why the placeholder is expected to go.
    settings().setKeepSourceAudio(false);
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    const QString noteId = *state().activeNoteId;
    EXPECT_EQ(container->read(modelServiceProvider)->useCount(), 1) << "the capture pins its models";

    // Has to come before the error, since the host call awaited below depends on the capture being
    // in the background when it ends.
    controller().markBackgrounded();
    // Nothing is awaited here: the state is already changed when the call returns, while the
    // note's deletion and the host call follow later and are polled for.
    controller()._finishError(u"Processing failed.\nthe disk is full"_s, u"Oops"_s);
    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().error, u"Processing failed.\nthe disk is full"_s);
    EXPECT_EQ(state().errorTitle, u"Oops"_s);
    EXPECT_EQ(state().activeNoteId, std::nullopt);
    EXPECT_FALSE(controller().ownsNote());
    ASSERT_TRUE(waitUntil([&] { return !note(noteId); })) << "no transcript and no audio: the placeholder goes";
    EXPECT_EQ(container->read(modelServiceProvider)->useCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return !hostCalls(u"app.orvane/processing"_s, u"stop"_s).isEmpty(); }));
    // The entry names the stage in which the capture failed, "recording", and not the error stage
    // it has moved to.
    EXPECT_TRUE(logText().contains(u"capture.failed recording Oops: Processing failed."_s)) << logText().toStdString();
}

TEST_F(CaptureEndings, CancelStopsTheRecordingSideAndKeepsTheNoteAndTheState)
{
    start();
    // Keeping source audio makes the recording write its PCM to the pending file, which gives
    // cancel something to delete.
    settings().setKeepSourceAudio(true);
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    const QString noteId = *state().activeNoteId;
    push(FakeRecorder::tone(500));
    ASSERT_TRUE(QFile::exists(pendingSourcePath(noteId)));
    // Puts 2 s on the clock before the snapshot. If cancel left the clock running, the 3 s added
    // at the end would make it 5 s.
    time.advance(2s);
    const CaptureState before = state();

    syncWait(controller().cancel());
    EXPECT_FALSE(recorder->recording());
    EXPECT_FALSE(QFile::exists(pendingSourcePath(noteId))) << "the tee is deleted";
    EXPECT_TRUE(note(noteId)) << "cancel touches no note";
    EXPECT_EQ(state(), before) << "cancel publishes nothing";
    EXPECT_EQ(hostCalls(u"app.orvane/taskbar"_s).back().arguments.toMap().value(u"on"_s), false);
    time.advance(3s);
    EXPECT_EQ(state().elapsed, 2s) << "the clock stopped";
}
