/*
 * Runs the start of a capture against a scripted recorder and checks the resulting state, the
 * stored notes, the tee files and the log. A test scripts the recorder, calls `start()` to bring
 * up the fixture, adjusts settings, and then calls `begin()` once for each capture. Settings that
 * matter to a capture must be in place before its `begin()`. Several tests call `begin()` again
 * without stopping the earlier capture, and the newer one takes over. Cleanup after a failure can
 * finish later than the error state, so those checks wait for it.
 */
#include "capture_controller_fixture.h"

#include "core/app/app_folders.h"
#include "core/app/cloud_consent.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>

#include <csignal>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// The line break at the end matters: the screen gets the detail that follows it, while the log
// checks below look only for the text before it.
const QString kCouldNotStart = u"Could not start recording.\n"_s;

// Adds nothing to the shared fixture except a suite name of its own for these tests.
class CaptureStart : public CaptureControllerTest
{
};

/// Writes to files beyond `bytes` fail (with EFBIG) while this lives, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process when a write passes the limit. It is ignored before
        // the limit is lowered, so the write returns an error to the caller instead of killing the
        // test run.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, because an ordinary
        // process may raise its soft limit again only up to the hard one. The limit covers the
        // whole process, so every file written meanwhile is subject to it.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first and the signal handler second, the reverse of the constructor.
        // The other way round would leave a moment in which an oversized write could end the
        // process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the old limit when it was destroyed, lifting the restriction while the
    // original still lives.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Permission is settled before anything is stored or opened, so a refusal leaves no note to clean
// up and no stream to close. The error carries no title, which leaves captureStageView to supply
// its default one.
TEST_F(CaptureStart, RefusedPermissionEndsInErrorWithoutANoteOrALogLine)
{
    recorder->setPermission(false);
    start();
    begin();
    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().error, u"Microphone permission is needed to record."_s);
    EXPECT_EQ(state().errorTitle, std::nullopt);
    EXPECT_TRUE(liveNoteIds().isEmpty());
    EXPECT_FALSE(logText().contains(u"capture.failed"_s));
    EXPECT_FALSE(recorder->calls().contains(u"startStream"_s));
}

TEST_F(CaptureStart, NoInputMeansNoMicrophoneAndAFailedListingRecordsOnTheDefaultInput)
{
    // An empty list is a definite answer and ends the start. A listing that fails, as further
    // down, says nothing about which microphones exist, so recording is still tried.
    recorder->setInputDevices({});
    start();
    begin();
    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().errorTitle, u"No microphone found"_s);
    EXPECT_EQ(state().error, u"Orvane couldn\u2019t find a microphone to record from. Connect one and try again."_s);
    EXPECT_TRUE(liveNoteIds().isEmpty());

    // Listing fails: the default input records, labelled as the settings last saw it.
    struct Case {
        std::optional<QString> storedLabel;
        QString shown;
    };
    for (const Case &c : {Case{u"Studio mic"_s, u"Studio mic"_s}, Case{std::nullopt, u"System default"_s}}) {
        SCOPED_TRACE(c.shown.toStdString());
        recorder->failListing(u"the sound server is gone"_s);
        // The id and the label are stored together or cleared together. Even with a stored id, the
        // recorder is started without a device when the listing fails; the setting contributes
        // only the label on screen.
        settings().setMicDevice(c.storedLabel ? std::optional<QString>(u"alsa_input.usb-Studio"_s) : std::nullopt,
                                c.storedLabel);
        begin();
        EXPECT_EQ(state().stage, CaptureStage::recording);
        EXPECT_EQ(state().activeMicLabel, c.shown);
        EXPECT_EQ(state().micNotice, std::nullopt);
        // Calling `back()` on an empty list is undefined, so this check has to stop the test
        // rather than just record a failure.
        ASSERT_FALSE(recorder->starts().isEmpty());
        EXPECT_EQ(recorder->starts().back().device, std::nullopt);
    }
}

TEST_F(CaptureStart, TheStoredInputRecordsAndAMissingOneGivesWayToTheFirstListed)
{
    const InputDevice second{u"alsa_input.usb-Second"_s, u"Second"_s, InputDeviceType::usb};
    recorder->setInputDevices({usbMic(), second});
    start();

    // The stored input is the second in the list, so a start that simply took the first one would
    // fail here.
    settings().setMicDevice(second.id, second.label);
    begin();
    EXPECT_EQ(state().stage, CaptureStage::recording);
    EXPECT_EQ(recorder->starts().back().device, second);
    EXPECT_EQ(state().activeMicLabel, u"Second"_s);

    // This id is not in the list, so the start takes the first listed input and shows that input's
    // label, not the stored one.
    settings().setMicDevice(u"alsa_input.usb-Gone"_s, u"Gone"_s);
    begin();
    EXPECT_EQ(recorder->starts().back().device, usbMic());
    EXPECT_EQ(state().activeMicLabel, u"Desk Mic"_s) << "the label is trimmed";
    EXPECT_EQ(state().micNotice, std::nullopt) << "a stored input that went away is no failure";

    const RecordConfig &config = recorder->starts().back();
    EXPECT_EQ(config.sampleRate, 16000);
    EXPECT_EQ(config.numChannels, 1);
    EXPECT_EQ(config.bitRate, 128000);
    // The four flags are joined so that switching on any one of them fails the check.
    EXPECT_FALSE(config.autoGain || config.echoCancel || config.noiseSuppress || config.manageBluetooth);
    EXPECT_EQ(config.interruption, AudioInterruptionMode::pauseResume);
}

TEST_F(CaptureStart, AChosenInputThatFailsToOpenFallsBackToTheDefaultInputOnce)
{
    // The notice expected at the end takes its word "bluetooth" from this preference, not from the
    // input that failed, which is the desk microphone.
    preferences->setString(u"capture_mic_preference"_s, u"bluetooth"_s);
    start();
    settings().setMicDevice(usbMic().id, usbMic().label);
    // Only the next start fails, so the second attempt, made without a device, succeeds.
    recorder->failNextStart(u"PCM reader failed to initialize"_s);
    begin();

    // The size is asserted first because the two lookups after it index into the list. Exactly two
    // starts also shows that the fallback happens once.
    ASSERT_EQ(recorder->starts().size(), 2);
    EXPECT_EQ(recorder->starts()[0].device, usbMic());
    EXPECT_EQ(recorder->starts()[1].device, std::nullopt);
    EXPECT_EQ(state().stage, CaptureStage::recording);
    EXPECT_EQ(state().activeMicLabel, u"Desk Mic"_s) << "the label stays the chosen input's";
    EXPECT_FALSE(state().micConnecting);
    EXPECT_EQ(state().micNotice,
              u"Your bluetooth wasn\u2019t available. Defaulting to the phone mic for this recording."_s);
}

TEST_F(CaptureStart, ARecorderThatCannotStartEndsInItsErrorAndLeavesNothingBehind)
{
    struct Case {
        QString failure;
        std::optional<QString> title;
        QString message;
    };
    // The recorder's message decides the error. The first two are recognised and replaced by a
    // title and a text of their own. The third is not, so it has no title and is appended to the
    // general sentence.
    const Case cases[] = {
        {u"Input device not found"_s, u"No microphone found"_s,
         u"Orvane couldn\u2019t find a microphone to record from. Connect one and try again."_s},
        {u"PCM reader failed to initialize"_s, u"Microphone unavailable"_s,
         u"Orvane couldn\u2019t open your microphone. Another app may be using it \u2014 close it, then try again."_s},
        {u"the sound server hung up"_s, std::nullopt, kCouldNotStart + u"the sound server hung up"_s},
    };
    // No input is resolved (the listing fails), so there is no second try on the default input.
    recorder->failListing(u"no listing"_s);
    start();
    // With the audio kept, each attempt has a tee file that must be gone again afterwards.
    settings().setKeepSourceAudio(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        recorder->failNextStart(c.failure);
        begin();
        EXPECT_EQ(state().stage, CaptureStage::error);
        EXPECT_EQ(state().error, c.message);
        EXPECT_EQ(state().errorTitle, c.title);
        EXPECT_EQ(state().activeNoteId, std::nullopt);
        EXPECT_FALSE(controller().ownsNote());
        // The note is removed after the error state is already visible, so this waits instead of
        // checking once.
        ASSERT_TRUE(waitUntil([&] { return liveNoteIds().isEmpty(); })) << "the placeholder is cleaned up";
        EXPECT_TRUE(listPendingTeeFiles().isEmpty()) << "the tee is deleted";
        // For the second row this gives "capture.failed preparing Microphone unavailable: " and
        // then the message. The third has no title, and `section` cuts its message at the line
        // break, leaving "Could not start recording." as the part looked for.
        const QString logged = u"capture.failed preparing "_s + (c.title ? *c.title + u": "_s : QString());
        EXPECT_TRUE(logText().contains(logged + c.message.section(u'\n', 0, 0))) << logText().toStdString();
    }
    // Three failed starts in a row would leave a count above zero if any of them kept its hold on
    // the models.
    EXPECT_EQ(container->read(modelServiceProvider)->useCount(), 0) << "the models were released";
}

TEST_F(CaptureStart, ANotebookOrTeeThatCannotBeHadEndsTheStartWithoutAPlaceholder)
{
    start();
    settings().setKeepSourceAudio(true);

    // No notebook to record into.
    syncWait(repo().trashNotebook(inbox));
    begin();
    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().error, kCouldNotStart + u"There is no notebook to record into."_s);
    EXPECT_TRUE(liveNoteIds().isEmpty());
    EXPECT_FALSE(recorder->calls().contains(u"startStream"_s));

    // The pending folder cannot be made: a file stands where it belongs.
    syncWait(repo().restoreNotebook(inbox));
    // The parent folder must exist for the blocking file to be created in it. The plain file then
    // occupies the path of the pending folder, so that folder cannot be made.
    QDir().mkpath(audioDir());
    QFile blocker(pendingAudioDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    begin();
    EXPECT_EQ(state().stage, CaptureStage::error);
    // Only the opening sentence is compared, since the rest describes the particular failure.
    EXPECT_TRUE(state().error->startsWith(kCouldNotStart)) << state().error->toStdString();
    ASSERT_TRUE(waitUntil([&] { return liveNoteIds().isEmpty(); })) << "the placeholder is cleaned up";
    EXPECT_FALSE(recorder->calls().contains(u"startStream"_s));
    EXPECT_TRUE(logText().contains(u"capture.failed preparing Could not start recording."_s));
}

TEST_F(CaptureStart, ARecordingStoresItsPlaceholderInTheFirstNotebookAndTeesOnlyWhenAudioIsKept)
{
    start();
    // Neither the cloud nor this setting asks for the audio in the first half, so no tee file may
    // appear.
    settings().setKeepSourceAudio(false);
    begin();

    ASSERT_EQ(state().stage, CaptureStage::recording);
    ASSERT_TRUE(state().activeNoteId);
    const QString noteId = *state().activeNoteId;
    const std::optional<Note> note = syncWait(repo().getNote(noteId));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->notebookId, inbox);
    EXPECT_EQ(note->folderId, std::nullopt);
    EXPECT_EQ(note->title, u"Recording\u2026"_s);
    ASSERT_EQ(note->blocks.size(), 1);
    EXPECT_EQ(note->blocks[0].text, u"Capturing audio for note transcription\u2026"_s);
    EXPECT_TRUE(note->pending);
    EXPECT_TRUE(controller().ownsNote());
    EXPECT_FALSE(controller().usesCloud());
    EXPECT_EQ(state().elapsed, 0ms);
    EXPECT_FALSE(QFile::exists(pendingSourcePath(noteId))) << "neither the cloud nor keepSourceAudio wants the audio";

    push(FakeRecorder::tone(500));
    EXPECT_GT(controller().levels().count(), 10) << "the level orb is fed without a live pipeline";
    // Elapsed time follows the fixture's clock and moves only when the test advances it, which
    // allows exact comparisons.
    time.advance(1s);
    EXPECT_EQ(state().elapsed, 1s);
    settle();
    EXPECT_EQ(hostCalls(u"app.orvane/taskbar"_s, u"setRecording"_s).size(), 1);

    // Keeping the audio: the tee holds exactly what the microphone sent.
    settings().setKeepSourceAudio(true);
    const QString folder = createFolder(inbox, u"Talks"_s);
    // Starts a second capture while the first is still recording. The changed setting applies to
    // it because it was made before this call.
    begin(folder, inbox);
    ASSERT_EQ(state().stage, CaptureStage::recording);
    const QString kept = *state().activeNoteId;
    EXPECT_EQ(placeOf(kept), inbox + u'/' + folder);
    const QByteArray pcm = FakeRecorder::tone(700);
    push(pcm);
    // The file is read while the recording is still running, so the pushed bytes must have reached
    // it without waiting for a stop.
    QFile tee(pendingSourcePath(kept));
    ASSERT_TRUE(tee.open(QIODevice::ReadOnly));
    EXPECT_EQ(tee.readAll(), pcm);
}

TEST_F(CaptureStart, TheCloudTeesTheAudioEvenWhenItIsNotKeptAndPreviewsOnlyWhenAsked)
{
    preferences->setBool(QString::fromUtf16(CloudConsentKeys::consented), true);
    start({accountSignedInProvider.overrideWithValue(true)});
    // With the models installed, a preview could run. The empty list of served work below
    // therefore comes from the preview setting and not from absent models.
    installModels();
    settings().setCloudProcessingEnabled(true);
    settings().setKeepSourceAudio(false);
    settings().setStreamingPreview(false);
    begin();

    ASSERT_EQ(state().stage, CaptureStage::recording);
    EXPECT_TRUE(controller().usesCloud());
    EXPECT_TRUE(QFile::exists(pendingSourcePath(*state().activeNoteId)));
    push(FakeRecorder::tone(30000));
    settle();
    EXPECT_TRUE(bed->speechEngine->served().isEmpty()) << "no live preview was asked for";

    // Signed out, the same settings stay on the device.
    container.reset();
    recorder = std::make_shared<FakeRecorder>();
    recorder->setInputDevices({usbMic()});
    recorders.clear();
    start();
    settings().setCloudProcessingEnabled(true);
    begin();
    EXPECT_FALSE(controller().usesCloud());
}

TEST_F(CaptureStart, AStreamErrorEndsTheCaptureOnlyBeforeTheFirstAudio)
{
    recorder->failListing(u"no listing"_s);
    start();
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    // Audio has to arrive before the failure here. The second capture below gets the same failure
    // without any audio, and that difference decides whether the capture ends.
    push(FakeRecorder::tone(100));
    recorder->failStream(u"Input device not found"_s);
    settle();
    EXPECT_EQ(state().stage, CaptureStage::recording) << "audio flowed: the failure does not end the capture";

    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    const QString noteId = *state().activeNoteId;
    recorder->failStream(u"Input device not found"_s);
    ASSERT_TRUE(waitUntil([&] { return state().stage == CaptureStage::error; }));
    EXPECT_EQ(state().errorTitle, u"No microphone found"_s);
    ASSERT_TRUE(waitUntil([&] { return !liveNoteIds().contains(noteId); }));
    EXPECT_TRUE(hostCalls(u"app.orvane/taskbar"_s).size() >= 2);
    // The last call to the taskbar must switch the recording mark off, or it would stay on after
    // the failed capture.
    EXPECT_EQ(hostCalls(u"app.orvane/taskbar"_s).back().arguments.toMap().value(u"on"_s), false);
}

TEST_F(CaptureStart, ATeeWriteFailureIsLoggedAndNoticedWhileTheRecordingGoesOn)
{
    start();
    settings().setKeepSourceAudio(true);
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    const QString noteId = *state().activeNoteId;
    {
        // The limit is 8 * 1024 * 1024 = 8,388,608 bytes, and the audio pushed next must exceed it
        // or the notice does not appear. The inner block lifts the limit as soon as the notice is
        // there.
        const FileSizeLimit full(8 * 1024 * 1024);
        push(FakeRecorder::silence(270000));
        ASSERT_TRUE(waitUntil([&] { return state().micNotice.has_value(); }));
    }
    EXPECT_EQ(state().micNotice, u"Storage problem. The rest of this recording is not being saved."_s);
    EXPECT_EQ(state().stage, CaptureStage::recording);
    ASSERT_TRUE(waitUntil([] { return logText().contains(u"capture.tee-failed"_s); }));

    // The size is taken after the limit is lifted. Later chunks could be written again, so an
    // unchanged size shows that they are dropped on purpose rather than refused by the system.
    const qint64 size = QFileInfo(pendingSourcePath(noteId)).size();
    push(FakeRecorder::tone(1000));
    EXPECT_EQ(QFileInfo(pendingSourcePath(noteId)).size(), size) << "later chunks are dropped";
    time.advance(2s);
    EXPECT_EQ(state().elapsed, 2s) << "the recording goes on";
}

TEST_F(CaptureStart, ALateEventOfAnOlderCaptureChangesNothing)
{
    recorder->failListing(u"no listing"_s);
    start();
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);

    // A second capture starts; until its stream opens, the first one's stream still runs.
    recorder->holdNextStart();
    // Calls the controller directly to get the unfinished start back. The fixture's `begin()`
    // would not serve here, since the start is held until `releaseStart()` further down.
    auto second = controller().begin();
    // The first capture accounts for one call, so a count of two means that the second start has
    // reached the recorder and is being held there.
    ASSERT_TRUE(waitUntil([&] { return recorder->calls().count(u"startStream"_s) == 2; }));
    const qint64 levels = controller().levels().count();
    push(FakeRecorder::tone(500));
    recorder->failStream(u"Input device not found"_s);
    settle();
    EXPECT_EQ(state().stage, CaptureStage::preparing) << "the old stream's failure does not end the new capture";
    EXPECT_EQ(controller().levels().count(), levels) << "the old stream's audio is not the new capture's";

    recorder->releaseStart();
    syncWait(std::move(second));
    EXPECT_EQ(state().stage, CaptureStage::recording);
    EXPECT_EQ(state().error, std::nullopt);
}

TEST_F(CaptureStart, AnInterruptionWhileStartingKeepsThePauseAndTheClockStopped)
{
    recorder->failListing(u"no listing"_s);
    start();
    recorder->holdNextStart();
    auto starting = controller().begin();
    ASSERT_TRUE(waitUntil([&] { return recorder->calls().contains(u"startStream"_s); }));
    // The pause arrives while the stream is still opening, so it has to be remembered until the
    // stage changes to recording.
    recorder->emitState(RecordState::pause);
    ASSERT_TRUE(waitUntil([&] { return state().paused; }));
    EXPECT_EQ(state().stage, CaptureStage::preparing);

    // The start finishes without a turn of the event loop in between: the interruption holds.
    recorder->releaseStart();
    EXPECT_EQ(state().stage, CaptureStage::recording);
    EXPECT_TRUE(state().paused);
    EXPECT_EQ(state().micNotice, u"Recording paused. A call or another app is using the microphone."_s);
    time.advance(3s);
    EXPECT_EQ(state().elapsed, 0s) << "the clock does not run while interrupted";
    EXPECT_TRUE(logText().contains(u"capture.interrupted"_s));

    // The recorder reports recording again: the interruption ended.
    syncWait(std::move(starting));
    ASSERT_TRUE(waitUntil([&] { return !state().paused; }));
    EXPECT_EQ(state().micNotice, std::nullopt);
    time.advance(1s);
    // Only the second after the interruption counts; the three seconds advanced during it are not
    // added later.
    EXPECT_EQ(state().elapsed, 1s);
    EXPECT_TRUE(logText().contains(u"capture.interruption-ended"_s));
}
