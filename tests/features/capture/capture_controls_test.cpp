#include "capture_controller_fixture.h"

#include "features/capture/mem_probe.h"

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kInterrupted = u"Recording paused. A call or another app is using the microphone."_s;

class RecordingControls : public CaptureControllerTest
{
protected:
    /// A recording on the system's default input (the input listing fails).
    void beginOnDefaultInput()
    {
        // Must come before begin(): SetUp has already given the recorder a USB microphone, which
        // would otherwise be chosen.
        recorder->failListing(u"no listing"_s);
        start();
        begin();
        // A failed ASSERT here leaves only this helper; the calling test goes on with its next
        // line.
        ASSERT_EQ(state().stage, CaptureStage::recording);
        // The recorder's own report of the start arrives before the test goes on.
        settle();
    }

    // Counts calls of whatever method on the channel since the log was last cleared, so the
    // numbers expected are running totals.
    int deviceReadings() const { return int(hostCalls(u"app.orvane/device_stats"_s).size()); }
    int processingStarts() const { return int(hostCalls(u"app.orvane/processing"_s, u"start"_s).size()); }
};

} // namespace

TEST_F(RecordingControls, PauseAndResumeContinueTheClockWhereItStopped)
{
    beginOnDefaultInput();
    time.advance(10s);
    settle();
    EXPECT_EQ(state().elapsed, 10s);
    // Ticks 5 and 10 add two readings to the one at the start. After the pause, ticks 11 to 15
    // bring the fourth.
    EXPECT_EQ(deviceReadings(), 3) << "one reading at the start and one every fifth tick";

    syncWait(controller().pause());
    EXPECT_TRUE(state().paused);
    EXPECT_TRUE(controller().isRecording()) << "a paused recording is still recording";
    EXPECT_TRUE(recorder->paused());
    // These five seconds fall inside the pause, so the clock must still show 10 s and later reach
    // 15 s, not 20 s.
    time.advance(5s);
    EXPECT_EQ(state().elapsed, 10s);
    syncWait(controller().pause());
    EXPECT_EQ(recorder->calls().count(u"pause"_s), 1) << "a second pause does nothing";

    syncWait(controller().resume());
    EXPECT_FALSE(state().paused);
    time.advance(5s);
    settle();
    EXPECT_EQ(state().elapsed, 15s);
    EXPECT_EQ(deviceReadings(), 4) << "the ticks go on counting from where the pause left them";
}

TEST_F(RecordingControls, TheTickThatReachesTheLimitStopsTheRecording)
{
    for (const bool backgrounded : {false, true}) {
        SCOPED_TRACE(backgrounded ? "backgrounded" : "on screen");
        // The fixture's factory hands out this recorder only while the list of made recorders is
        // empty, so both are renewed for the second pass. A fresh recorder also starts with no
        // recorded calls, which the count of stops relies on.
        recorder = std::make_shared<FakeRecorder>();
        recorders.clear();
        beginOnDefaultInput();
        // The limit is set while the recording already runs and must still apply to it.
        settings().setMaxRecordingSeconds(1800);
        if (backgrounded)
            controller().markBackgrounded();

        // One tick short of the limit: 1799 s keeps recording, and the single tick after it gives
        // 1800 s and starts the stop, which then finishes asynchronously.
        time.advance(1799s);
        settle();
        EXPECT_EQ(state().stage, CaptureStage::recording);
        time.advance(1s);
        EXPECT_EQ(state().elapsed, 1800s);
        ASSERT_TRUE(waitUntil([&] { return state().stage == CaptureStage::done; }));
        EXPECT_EQ(processingStarts(), backgrounded ? 1 : 0);
        time.advance(5s);
        settle();
        EXPECT_EQ(state().elapsed, 1800s) << "the clock stopped";
        EXPECT_EQ(recorder->calls().count(u"stop"_s), 1);
        container.reset();
        // The host log belongs to the fixture and outlives the container; without clearing it, the
        // processing starts of one pass would count in the next.
        hostCallLog.clear();
    }
}

TEST_F(RecordingControls, AnInterruptionPausesWithItsNoticeAndItsEndRemovesOnlyThatNotice)
{
    // The chosen input fails to open, so the recording starts with the fallback notice.
    start();
    // Only the next start fails, so the second attempt, on the fallback input, succeeds and the
    // stage still becomes recording.
    recorder->failNextStart(u"PCM reader failed to initialize"_s);
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    const std::optional<QString> fallback = state().micNotice;
    ASSERT_TRUE(fallback);

    // A user pause and resume leave the notice alone.
    syncWait(controller().pause());
    syncWait(controller().resume());
    EXPECT_EQ(state().micNotice, fallback);

    time.advance(3s);
    recorder->emitState(RecordState::pause);
    ASSERT_TRUE(waitUntil([&] { return state().paused; }));
    EXPECT_EQ(state().micNotice, kInterrupted);
    time.advance(4s);
    EXPECT_EQ(state().elapsed, 3s);
    recorder->emitState(RecordState::record);
    ASSERT_TRUE(waitUntil([&] { return !state().paused; }));
    // The interruption's notice had replaced the fallback notice, and its end leaves no notice at
    // all; the earlier one is not brought back.
    EXPECT_EQ(state().micNotice, std::nullopt);
    // 3 s before the interruption plus this one make 4 s; the 4 s spent interrupted are not
    // counted.
    time.advance(1s);
    EXPECT_EQ(state().elapsed, 4s);
    const QString log = logText();
    EXPECT_TRUE(log.contains(u"capture.interrupted"_s));
    EXPECT_TRUE(log.contains(u"capture.interruption-ended"_s));
}

TEST_F(RecordingControls, RecorderEventsWhileTheUserPausedKeepThePause)
{
    beginOnDefaultInput();
    syncWait(controller().pause());
    recorder->emitState(RecordState::pause);
    settle();
    EXPECT_EQ(state().micNotice, std::nullopt) << "no interruption while the user paused";
    EXPECT_FALSE(logText().contains(u"capture.interrupted"_s));

    // The recorder resumed by itself: it is paused again.
    ASSERT_EQ(recorder->calls().count(u"pause"_s), 1);
    // The user's pause wins over the recorder's report: the controller answers with a second pause
    // call, taking the count from 1 to 2.
    recorder->emitState(RecordState::record);
    ASSERT_TRUE(waitUntil([&] { return recorder->calls().count(u"pause"_s) == 2; }));
    EXPECT_TRUE(recorder->paused());
    EXPECT_TRUE(state().paused);

    // A failure of this automatic pause has no caller to reach, so it shows up in the event log
    // while the state stays paused.
    recorder->failNextPause(u"the device is busy"_s);
    recorder->emitState(RecordState::record);
    ASSERT_TRUE(waitUntil([] {
        const QString log = logText();
        return log.contains(u"capture.repause-failed "_s) && log.contains(u"RecorderException: the device is busy"_s);
    }));
    EXPECT_TRUE(state().paused);
}

TEST_F(RecordingControls, AFailingPauseOrResumeReachesTheCallerAndLeavesTheState)
{
    beginOnDefaultInput();
    recorder->failNextPause(u"cannot pause"_s);
    EXPECT_THROW(syncWait(controller().pause()), RecorderException);
    EXPECT_FALSE(state().paused);
    // The count of levels shows whether pushed audio is taken: it grows while recording and stands
    // still while paused.
    const qint64 levels = controller().levels().count();
    push(FakeRecorder::tone(300));
    EXPECT_GT(controller().levels().count(), levels) << "the audio is still taken";

    syncWait(controller().pause());
    recorder->failNextResume(u"cannot resume"_s);
    EXPECT_THROW(syncWait(controller().resume()), RecorderException);
    EXPECT_TRUE(state().paused);
    const qint64 pausedLevels = controller().levels().count();
    push(FakeRecorder::tone(300));
    EXPECT_EQ(controller().levels().count(), pausedLevels) << "the audio is still dropped";
}

TEST_F(RecordingControls, FifteenSecondsWithoutSpeechOnAChosenInputWarnOfSilence)
{
    installModels();
    start();
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    time.advance(14s);
    EXPECT_FALSE(state().micSilent);
    time.advance(1s);
    EXPECT_TRUE(state().micSilent);

    push(FakeRecorder::tone(100));
    EXPECT_FALSE(state().micSilent) << "a speech frame clears the warning";

    // After a resume the fifteen seconds count afresh.
    syncWait(controller().pause());
    // Twice the fifteen-second span, so the warning would come too early after the resume if
    // paused time counted.
    time.advance(30s);
    syncWait(controller().resume());
    time.advance(14s);
    EXPECT_FALSE(state().micSilent);
    time.advance(1s);
    EXPECT_TRUE(state().micSilent);

    // The default input is never judged.
    container.reset();
    recorder = std::make_shared<FakeRecorder>();
    recorders.clear();
    beginOnDefaultInput();
    time.advance(40s);
    EXPECT_FALSE(state().micSilent);
}

TEST_F(RecordingControls, AHeadsetThatGoesAwayIsReplacedByThePhoneMicOnce)
{
    start();
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    // The device reports its name with spaces around it; the label shown is trimmed.
    ASSERT_EQ(state().activeMicLabel, u"Desk Mic"_s);

    recorder->failListing(u"the sound server is busy"_s);
    time.advance(5s);
    settle();
    EXPECT_EQ(state().activeMicLabel, u"Desk Mic"_s) << "a failed listing changes nothing";

    // The new listing lacks the microphone in use, and that absence is what the next check, within
    // five seconds, takes as a disconnection.
    recorder->setInputDevices({builtInMic()});
    time.advance(5s);
    ASSERT_TRUE(waitUntil([&] { return state().activeMicLabel == u"Phone"_s; }));
    EXPECT_EQ(state().micNotice, u"Headset disconnected. Switched to recording via phone mic."_s);
    EXPECT_FALSE(state().micSilent);
    EXPECT_EQ(recorder->calls().count(u"startStream"_s), 1) << "the running stream is kept";

    const int listings = int(recorder->calls().count(u"listInputDevices"_s));
    // Long enough for two more five-second checks, so an unchanged listing count shows that they
    // have ended.
    time.advance(10s);
    settle();
    EXPECT_EQ(recorder->calls().count(u"listInputDevices"_s), listings) << "the fallback happens once";
}

TEST_F(RecordingControls, TheHostsRecordingActionsReachTheControls)
{
    beginOnDefaultInput();
    ASSERT_TRUE(RecordingService::onAction);
    RecordingService::onAction(u"pause"_s);
    ASSERT_TRUE(waitUntil([&] { return state().paused; }));
    RecordingService::onAction(u"resume"_s);
    ASSERT_TRUE(waitUntil([&] { return !state().paused; }));
    // An action name the controller does not know is ignored and leaves the recording running.
    RecordingService::onAction(u"rewind"_s);
    settle();
    EXPECT_FALSE(state().paused);

    RecordingService::onAction(u"stop"_s);
    ASSERT_TRUE(waitUntil([&] { return state().stage == CaptureStage::done; }));
    EXPECT_EQ(processingStarts(), 1) << "a stop from outside the screen counts as backgrounded";

    // Outside a recording the background stop does nothing.
    syncWait(controller().stopFromBackground());
    EXPECT_EQ(recorder->calls().count(u"stop"_s), 1);
    EXPECT_EQ(processingStarts(), 1);

    container.reset();
    EXPECT_FALSE(RecordingService::onAction) << "the handler goes with the controller";
}

namespace {

// Finishes without suspending, so a reading is complete as soon as it is asked for. The snapshot
// is taken by value and thus lives in the coroutine's own frame.
QCoro::Task<std::optional<DeviceStatsSnapshot>> reading(std::optional<DeviceStatsSnapshot> snapshot)
{
    co_return snapshot;
}

// Builds a reading from megabytes of 1048576 bytes; an absent argument leaves its field untouched,
// as when a host does not report it.
DeviceStatsSnapshot memory(std::optional<qint64> footprintMb, std::optional<qint64> availableMb)
{
    DeviceStatsSnapshot snapshot;
    if (footprintMb)
        snapshot.physFootprintBytes = *footprintMb * 1048576;
    if (availableMb)
        snapshot.availableBytes = *availableMb * 1048576;
    return snapshot;
}

} // namespace

TEST(RecordingControlsMemProbe, KeepsThePeakAndTheMinimumAndPrintsTheMinimumOnlyWhenReported)
{
    ScopedFakeTime time;
    // The empty second entry stands for a failed reading: it counts as a read but must not disturb
    // the peak.
    QList<std::optional<DeviceStatsSnapshot>> script{memory(100, std::nullopt), std::nullopt,
                                                     memory(300, std::nullopt), memory(200, std::nullopt)};
    int reads = 0;
    MemProbe probe([&] { return reading(reads < script.size() ? script[reads++] : std::nullopt); });
    probe.start();
    // A second start while running must not take another reading or add a second timer, or the
    // total would exceed four.
    probe.start();
    for (int i = 0; i < 3; ++i)
        time.advance(15s);
    probe.stop();
    EXPECT_EQ(reads, 4) << "one reading at once and one every 15 s";
    EXPECT_FALSE(probe.isRunning());
    // The third reading sets the peak at 300 MB, and the later 200 MB does not lower it.
    EXPECT_EQ(probe.peakFootprintBytes(), 300 * 1048576);
    // With no available memory in any reading, the minimum keeps its -1 and the summary leaves
    // that part out.
    EXPECT_EQ(probe.minAvailableBytes(), -1);
    EXPECT_EQ(probe.summary(), u"[mem] peak footprint: 300 MB"_s);
    time.advance(60s);
    EXPECT_EQ(reads, 4) << "a stopped probe reads nothing";

    QList<std::optional<DeviceStatsSnapshot>> withMinimum{memory(std::nullopt, 2048), memory(50, 1536),
                                                          memory(40, 3000)};
    int next = 0;
    MemProbe another([&] { return reading(withMinimum[next++ % 3]); });
    another.start();
    // Readings fall at 0, 15 and 30 s, one per entry. The minimum of 2048, 1536 and 3000 is 1536,
    // and the peak of the two footprints reported is 50.
    time.advance(30s);
    another.stop();
    EXPECT_EQ(another.minAvailableBytes(), 1536LL * 1048576);
    EXPECT_EQ(another.summary(), u"[mem] peak footprint: 50 MB  min available: 1536 MB  limit: 4096 MB"_s);
}
