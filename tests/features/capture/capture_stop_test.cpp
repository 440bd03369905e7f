/*
 * Follows a recording from the stop call to its end: a saved note, no speech, or a failure. A test
 * starts the controller, feeds a tone through the fake recorder and stops; the pending PCM file is
 * then encoded, or kept as WAV, and the stored note is compared with the calls the host received.
 * Recorder, container and host log belong to the fixture, so a test that captures twice renews or
 * empties them in between. Some effects come only after the stop has returned and are waited for.
 */
#include "capture_controller_fixture.h"

#include "core/app/capture_notifications.h"

#include "support/fake_notification_server.h"
#include "support/rerun_in_child.h"
#include "support/started_task.h"

#include <QTemporaryDir>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNotTranscribed =
    u"This recording wasn\u2019t transcribed \u2014 the on-device AI models aren\u2019t installed yet. Download them in "
    u"Settings, then use \u201cGenerate from audio\u201d to transcribe and organize this note."_s;

class CaptureStop : public CaptureControllerTest
{
protected:
    /// Records `pcm` and returns the note the recording writes.
    QString record(const QByteArray &pcm)
    {
        // The id read below is there only while a note is active, so the capture has to be
        // recording first.
        begin();
        EXPECT_EQ(state().stage, CaptureStage::recording);
        const QString noteId = state().activeNoteId.value_or(QString());
        if (!pcm.isEmpty())
            push(pcm);
        return noteId;
    }

    /// Every stage the capture publishes from now on, each once in a row.
    void followStages()
    {
        stages.clear();
        // The state is also published for other changes, such as encoding progress, so a stage
        // equal to the last one is dropped. A stage that comes back after a different one would be
        // listed again.
        m_following = container->listen(captureControllerProvider, [this](const CaptureState &now) {
            if (stages.isEmpty() || stages.back() != now.stage)
                stages.append(now.stage);
        });
    }

    /// The calls the host's encoder received.
    QList<QVariantMap> encodes() const
    {
        // The result covers every call since hostCallLog was last cleared, not just those of the
        // latest capture.
        QList<QVariantMap> found;
        for (const CapturedHostCall &call : hostCalls(u"app.orvane/audio_encoder"_s, u"encode"_s))
            found.append(call.arguments.toMap());
        return found;
    }

    // The listener writes into this fixture, so it is ended before the container it listens to is
    // thrown away.
    void stopFollowing() { m_following.cancel(); }

    QList<CaptureStage> stages;

private:
    Subscription m_following;
};

} // namespace

TEST_F(CaptureStop, WithoutModelsTheRecordingIsKeptAsAVoiceNote)
{
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "audio kept" : "audio not kept");
        // Both passes share one fixture, so each gets a fresh recorder before start() builds on
        // it.
        recorder = std::make_shared<FakeRecorder>();
        recorder->setInputDevices({usbMic()});
        recorders.clear();
        start();
        settings().setKeepSourceAudio(keep);
        const QString noteId = record(FakeRecorder::tone(1000));
        // Listening begins once the recording runs, so the expected list starts with encoding.
        followStages();

        syncWait(controller().stop());
        EXPECT_EQ(stages, (QList<CaptureStage>{CaptureStage::encoding, CaptureStage::saving, CaptureStage::done}));
        EXPECT_EQ(state().savedNoteId, noteId);
        EXPECT_EQ(state().activeNoteId, std::nullopt);
        EXPECT_FALSE(recorder->recording());
        const std::optional<Note> note = storedNote(noteId);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->title, u"Voice note"_s);
        ASSERT_EQ(note->blocks.size(), 1);
        EXPECT_EQ(note->blocks[0].text, kNotTranscribed);
        EXPECT_EQ(note->pending, keep) << "only a kept recording can be generated later";
        EXPECT_FALSE(QFile::exists(pendingSourcePath(noteId)));
        if (keep) {
            ASSERT_TRUE(note->audioPath);
            EXPECT_TRUE(note->audioPath->startsWith(audioDir() + u'/'));
            EXPECT_TRUE(note->audioPath->endsWith(u".m4a"_s));
            EXPECT_TRUE(QFile::exists(*note->audioPath));
            EXPECT_EQ(note->audioDurationMs, 1000);
            ASSERT_EQ(encodes().size(), 1);
            // The path is compared as text, because the pending file itself is already gone by
            // now.
            EXPECT_EQ(encodes()[0].value(u"pcmPath"_s).toString(), pendingSourcePath(noteId));
        } else {
            EXPECT_EQ(note->audioPath, std::nullopt);
            EXPECT_TRUE(encodes().isEmpty());
        }
        EXPECT_EQ(container->read(modelServiceProvider)->useCount(), 0) << "the models are let go";
        // The subscription ends while its container still exists, and the container goes before
        // the log and folder are emptied. Without the cleared log the second pass would find the
        // first pass's encode call where it expects none.
        stopFollowing();
        container.reset();
        hostCallLog.clear();
        QDir(audioDir()).removeRecursively();
    }
}

TEST_F(CaptureStop, AnEncoderWithoutAFileKeepsAWavOfTheSameStampAndLength)
{
    // The host reports success but names no file, which is treated like a failed encoding and
    // leads to the WAV.
    encoder = [](const QVariantMap &, MethodReply reply) { reply(MethodResult::success()); };
    start();
    const QByteArray pcm = FakeRecorder::tone(1500);
    const QString noteId = record(pcm);

    syncWait(controller().stop());
    ASSERT_EQ(state().stage, CaptureStage::done);
    const std::optional<Note> note = storedNote(noteId);
    ASSERT_TRUE(note && note->audioPath);
    ASSERT_EQ(encodes().size(), 1);
    // The replace changes this copy in place and returns it, so the WAV must have the very path
    // asked for the AAC file, apart from its ending.
    QString asked = encodes()[0].value(u"outPath"_s).toString();
    EXPECT_EQ(*note->audioPath, asked.replace(u".m4a"_s, u".wav"_s));
    // A WAV header takes 44 bytes, and the samples follow it unchanged.
    EXPECT_EQ(QFileInfo(*note->audioPath).size(), 44 + pcm.size());
    EXPECT_EQ(note->audioDurationMs, 1500);
    EXPECT_EQ(audioFiles(), QStringList{QFileInfo(*note->audioPath).fileName()}) << "no AAC file is left behind";
}

TEST_F(CaptureStop, ARecordingThatHeardNothingDeletesItsEmptyTeeAndFindsNoSpeech)
{
    // Without the models the stop would keep a voice note instead of looking for speech.
    installModels();
    start();
    const QString noteId = record({});
    // Paused before the first chunk arrived: the tee stays empty.
    syncWait(controller().pause());
    // Samples pushed during the pause are not written, so the file exists from the start of the
    // recording but holds nothing.
    push(FakeRecorder::tone(500));
    ASSERT_TRUE(QFile::exists(pendingSourcePath(noteId)));

    syncWait(controller().stop());
    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().error, u"No speech was detected."_s);
    EXPECT_FALSE(QFile::exists(pendingSourcePath(noteId)));
    EXPECT_TRUE(encodes().isEmpty()) << "there is nothing to encode";
    EXPECT_TRUE(audioFiles().isEmpty());
    // The note is deleted in the background, possibly after the stop has returned, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !storedNote(noteId); })) << "the placeholder goes";
    EXPECT_TRUE(logText().contains(u"capture.failed transcribing No speech was detected."_s)) << logText().toStdString();
}

TEST_F(CaptureStop, AFailedStopReportsItsTextAndLeavesThePendingPcmForTheSalvage)
{
    start();
    const QByteArray pcm = FakeRecorder::tone(800);
    const QString noteId = record(pcm);
    // The store refuses to give the note its recording (and the salvage its WAV).
    plain(u"CREATE TRIGGER refuse_audio BEFORE UPDATE ON notes WHEN NEW.audio_path IS NOT OLD.audio_path "
          u"BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"_s);

    // The trigger's IS NOT also holds between NULL and a path, so it aborts just those updates
    // that change audio_path, and other writes to the note still pass. The refresh count is taken
    // before the stop, so that the clean-up's refresh can't be missed.
    const int refreshes = countNoteRefreshes();
    syncWait(controller().stop());
    EXPECT_EQ(state().stage, CaptureStage::error);
    const QString error = state().error.value_or(QString());
    EXPECT_TRUE(error.startsWith(u"Processing failed.\n"_s)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"the disk is full"_s)) << error.toStdString();
    EXPECT_TRUE(logText().contains(u"capture.failed encoding Processing failed."_s)) << logText().toStdString();

    // The failed-capture clean-up tries the salvage too, and refreshes the lists when it is over.
    ASSERT_TRUE(waitUntil([&] { return noteRefreshes > refreshes; }));
    EXPECT_TRUE(audioFiles().isEmpty()) << "no file names a recording no note has";
    QFile tee(pendingSourcePath(noteId));
    ASSERT_TRUE(tee.open(QIODevice::ReadOnly)) << "the pending PCM stays for the next start";
    // The tone is there byte for byte, so a later salvage has the whole recording to work with.
    EXPECT_EQ(tee.readAll(), pcm);
    const std::optional<Note> note = storedNote(noteId);
    ASSERT_TRUE(note) << "a note whose audio could not be kept stays for the salvage";
    EXPECT_TRUE(note->pending);
}

TEST_F(CaptureStop, OnlyOneStopRunsAndOnlyWhileRecording)
{
    start();
    // No recording has begun, so this stop must return without changing the stage or leaving a
    // note.
    syncWait(controller().stop());
    EXPECT_EQ(state().stage, CaptureStage::preparing) << "nothing records";
    EXPECT_TRUE(liveNoteIds().isEmpty());

    // The host holds the encoding and reports its progress meanwhile.
    MethodReply held;
    QString heldPath;
    // Keeping the reply instead of calling it holds the stop in its encoding stage for as long as
    // the test needs. Both captured variables are declared before `stopping` and so outlive it.
    encoder = [&](const QVariantMap &arguments, MethodReply reply) {
        heldPath = arguments.value(u"outPath"_s).toString();
        sendEncodeProgress(arguments.value(u"job"_s).toInt(), 0.5);
        held = std::move(reply);
    };
    const QString noteId = record(FakeRecorder::tone(600));
    // The task is started without waiting; syncWait would not come back while the reply is held.
    StartedTask<void> stopping(controller().stop());
    ASSERT_TRUE(waitUntil([&] { return bool(held); }));
    EXPECT_EQ(state().stage, CaptureStage::encoding);
    ASSERT_TRUE(waitUntil([&] { return state().encodeProgress == 0.5; }));
    EXPECT_EQ(storedNote(noteId)->title, u"Processing\u2026"_s);
    EXPECT_EQ(storedNote(noteId)->blocks[0].text, u"Transcribing on-device\u2026"_s);

    syncWait(controller().stop());
    EXPECT_FALSE(stopping.done()) << "a second stop returns at once";
    // The reply below names a file, so one is put there first; an empty one is enough.
    QFile file(heldPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    held(MethodResult::success(heldPath));
    ASSERT_TRUE(stopping.waitDone());
    EXPECT_EQ(state().stage, CaptureStage::done);
    // One encode call and one recorder stop show that the second stop did no work of its own.
    EXPECT_EQ(encodes().size(), 1);
    EXPECT_EQ(recorder->calls().count(u"stop"_s), 1);

    syncWait(controller().stop());
    EXPECT_EQ(state().stage, CaptureStage::done) << "a finished capture does not stop again";
}

namespace {

// Set only for the child, it tells the two runs of the same test apart; without it the child would
// start a further child.
const char kChildVariable[] = "ORVANE_CAPTURE_STOP_CHILD";

/// Runs the test again in a private session bus where the test plays the notification service.
void rerunWithNotifications()
{
    // The directory is deleted when this object goes out of scope, so it has to last until the
    // child is done.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), u"1"_s);
    // No service files: nothing on the private bus starts by activation.
    env.insert(u"XDG_DATA_DIRS"_s, scratch.path());
    env.insert(u"XDG_DATA_HOME"_s, scratch.path());
    rerunInChild(env, ChildBus::privateSession);
}

} // namespace

TEST_F(CaptureStop, ABackgroundedCaptureStopsTheProcessingNoticeAndNotifiesHowItEnded)
{
    // The parent run only starts the child and returns; the checks below are made in the child.
    if (!qEnvironmentVariableIsSet(kChildVariable))
        return rerunWithNotifications();
    // The reset at both ends keeps notification state that lives outside the fixture from passing
    // between tests.
    CaptureNotifications::resetForTesting();
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());

    // Done: no models, so the recording is kept as a voice note.
    start();
    record(FakeRecorder::tone(500));
    syncWait(controller().stopFromBackground());
    ASSERT_EQ(state().stage, CaptureStage::done);
    // The notice travels over the bus, so it can arrive after the stop has returned.
    ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 1; }));
    EXPECT_EQ(server.shown[0].summary, u"Note ready"_s);
    EXPECT_EQ(server.shown[0].body, u"Voice note"_s);
    ASSERT_TRUE(waitUntil([&] { return hostCalls(u"app.orvane/processing"_s, u"stop"_s).size() == 1; }));

    // Failed: the models are there but nothing was heard.
    installModels();
    container.reset();
    recorder = std::make_shared<FakeRecorder>();
    recorder->setInputDevices({usbMic()});
    recorders.clear();
    // An empty log makes one processing stop the right count again. The server's list is not
    // emptied, so the second notice is at index 1.
    hostCallLog.clear();
    start();
    record({});
    syncWait(controller().stopFromBackground());
    ASSERT_EQ(state().stage, CaptureStage::error);
    ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 2; }));
    EXPECT_EQ(server.shown[1].summary, u"Processing didn\u2019t finish"_s);
    ASSERT_TRUE(waitUntil([&] { return hostCalls(u"app.orvane/processing"_s, u"stop"_s).size() == 1; }));
    CaptureNotifications::resetForTesting();
}
