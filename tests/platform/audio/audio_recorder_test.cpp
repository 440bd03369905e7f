/*
 * Tests the audio recorder in two ways: against a real PulseAudio server and, for timing and
 * failures that are hard to provoke, through a scripted fake. A Pulse test first runs in the
 * parent, which starts a private server and runs the same test again in a child process; the
 * recording happens in that child. Capture gathers what a stream delivers, and soundIn() measures
 * the audible part of it. Data, errors and states arrive later through the event loop, so the
 * tests wait with waitUntil() before they compare.
 */
#include "platform/audio/audio_recorder.h"

#include "core/app/mic_error.h"
#include "support/fake_recorder.h"
#include "support/media_tools.h"
#include "support/pulse_audio_server.h"
#include "support/qt_printers.h"
#include "support/rerun_in_child.h"
#include "support/sync_wait.h"

#include <QCoreApplication>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace orvane;
using namespace orvane::test;

namespace {

/// The part of a recording between its first and last sample above the noise floor.
struct Sound {
    qsizetype bytes = 0;
    double rms = 0;
};

// Expects 16-bit little-endian mono. Samples up to 1000 in size count as noise at both ends, but
// quiet samples between the first and last loud ones are kept, since a wave passes through zero.
// For 0, 2000, 0, -2000, 0 the range is samples 1 to 3, giving 6 bytes and an RMS of about 1633.
Sound soundIn(const QByteArray &pcm)
{
    // An odd byte at the end is left out by the division.
    const qsizetype samples = pcm.size() / 2;
    auto at = [&](qsizetype i) { return qFromLittleEndian<qint16>(pcm.constData() + i * 2); };
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < samples; ++i) {
        if (std::abs(at(i)) > 1000) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // Silence or an empty recording gives zero bytes, which also keeps the division below away
    // from a count of zero.
    if (first < 0)
        return {};
    // A double, because the squares of a second of loud samples add up far beyond the range of
    // int.
    double sum = 0;
    for (qsizetype i = first; i <= last; ++i)
        sum += double(at(i)) * at(i);
    const qsizetype count = last - first + 1;
    return {count * 2, std::sqrt(sum / double(count))};
}

/// What one stream delivered.
struct Capture {
    QByteArray pcm;
    QList<std::exception_ptr> errors;

    // The handlers keep a pointer to this object, so a Capture must stay in place and outlive the
    // stream's deliveries. The tests declare it before the subscription for that reason: locals
    // are destroyed in reverse order.
    PcmHandlers handlers()
    {
        return {
            .onData = [this](const QByteArray &chunk) { pcm += chunk; },
            .onError = [this](std::exception_ptr error) { errors.append(error); },
        };
    }
};

QString messageOf(std::exception_ptr error)
{
    // An exception_ptr can't be looked into directly, so it is thrown again and caught. Something
    // not derived from std::exception would leave this function.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

/// Starts a stream and keeps its subscription in `into` once the start has finished.
QCoro::Task<void> startInto(Recorder &recorder, PcmHandlers handlers, std::optional<Subscription> &into)
{
    // The recorder and `into` are references held across the wait, so both must outlive the
    // returned task. Until the start finishes, `into` stays empty, which lets a test see that a
    // start is still pending.
    auto starting = recorder.startStream(RecordConfig{}, std::move(handlers));
    into = co_await std::move(starting);
}

/// Starts a private sound server and runs the current test again in a child that records from it.
void runAgainstPrivateSoundServer()
{
    // Skipping returns from this function, and the caller returns right after it, so the recording
    // part of the test does not run in the parent.
    if (!PulseAudioServer::installed())
        GTEST_SKIP() << "pulseaudio is not installed, so there is no sound server to record from";
    // A local, so the server stays up until rerunInChild() has returned.
    PulseAudioServer server;
    const QString failure = server.start();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    rerunInChild(server.childEnvironment(), ChildBus::inherited);
}

/// Feeds one second of tone and waits until it has arrived (and a little longer for a tail).
void recordOneSecondOfTone(const Capture &capture)
{
    // An empty string means the tone was fed. A failed ASSERT leaves this helper but not the test
    // that called it.
    ASSERT_EQ(PulseAudioServer::feedTone(1.0), QString());
    // A second of sound is 32000 bytes; waiting for 31000 allows about 30 ms to be lost at the
    // edges.
    EXPECT_TRUE(waitUntil([&] { return soundIn(capture.pcm).bytes >= 31000; }, std::chrono::seconds(10)))
        << "bytes of sound so far: " << soundIn(capture.pcm).bytes;
    // The condition is never true, so this simply runs the event loop for 300 ms. Sound beyond the
    // expected second would arrive here and show up in the size checks.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
}

} // namespace

TEST(AudioRecorderPulse, TheChosenInputIsListedAndItsToneArrivesAsPcm)
{
    if (!PulseAudioServer::isChild())
        return runAgainstPrivateSoundServer();

    AudioRecorder recorder;
    QList<RecordState> states;
    const Subscription following = recorder.onStateChanged([&](RecordState state) { states.append(state); });
    EXPECT_TRUE(syncWait(recorder.hasPermission()));

    const QList<InputDevice> inputs = syncWait(recorder.listInputDevices());
    const auto listed = std::find_if(inputs.begin(), inputs.end(), [](const InputDevice &input) {
        return input.id == PulseAudioServer::sourceName();
    });
    // Has to be an ASSERT, because the lines below dereference the iterator.
    ASSERT_NE(listed, inputs.end()) << "inputs listed: " << inputs.size();
    EXPECT_EQ(listed->label, PulseAudioServer::sourceDescription());
    EXPECT_EQ(listed->type, InputDeviceType::usb);

    Capture capture;
    RecordConfig config;
    config.device = *listed;
    Subscription mic = syncWait(recorder.startStream(config, capture.handlers()));
    EXPECT_TRUE(syncWait(recorder.isRecording()));
    recordOneSecondOfTone(capture);

    // One second of 16-bit mono at 16 kHz; the sine wave's RMS is its peak over √2.
    const Sound sound = soundIn(capture.pcm);
    // 16000 samples of 2 bytes make 32000; the tolerance of 1600 bytes is 50 ms either way.
    EXPECT_NEAR(double(sound.bytes), 32000.0, 1600.0);
    // An RMS of 15000 means a sine peak of about 21200, so a faint or badly scaled signal fails.
    EXPECT_GT(sound.rms, 15000.0);
    EXPECT_TRUE(capture.errors.isEmpty());

    syncWait(recorder.pause());
    EXPECT_TRUE(syncWait(recorder.isRecording())) << "a paused stream is still a recording";
    syncWait(recorder.resume());
    syncWait(recorder.stop());
    EXPECT_FALSE(syncWait(recorder.isRecording()));
    // States come in after the calls have returned, so wait for the fourth before comparing.
    // Resuming reports record again instead of a state of its own.
    ASSERT_TRUE(waitUntil([&] { return states.size() >= 4; }));
    EXPECT_EQ(states, (QList<RecordState>{RecordState::record, RecordState::pause, RecordState::record,
                                          RecordState::stop}));

    syncWait(recorder.dispose());
    // Disposing is final: a later start throws.
    EXPECT_THROW(syncWait(recorder.startStream({}, {})), RecorderException);
}

TEST(AudioRecorderPulse, TheDefaultInputRecordsAndAMissingInputReadsAsNoMicrophone)
{
    if (!PulseAudioServer::isChild())
        return runAgainstPrivateSoundServer();

    AudioRecorder recorder;
    RecordConfig missing;
    missing.device = InputDevice{QStringLiteral("alsa_input.usb-Gone-00.mono-fallback"), QStringLiteral("Gone Mic"),
                                 InputDeviceType::usb};
    // The start has to throw a RecorderException that classifyMicStartFailure() recognises, since
    // the title checked below comes from that function.
    try {
        syncWait(recorder.startStream(missing, {}));
        FAIL() << "a missing input started";
    } catch (const RecorderException &error) {
        const auto failure = classifyMicStartFailure(error);
        ASSERT_TRUE(failure.has_value()) << error.what();
        EXPECT_EQ(failure->title, QStringLiteral("No microphone found"));
    }
    // The failed start leaves the recorder idle, so the same object can record from the default
    // input next.
    EXPECT_FALSE(syncWait(recorder.isRecording()));

    Capture capture;
    Subscription mic = syncWait(recorder.startStream(RecordConfig{}, capture.handlers()));
    recordOneSecondOfTone(capture);
    EXPECT_NEAR(double(soundIn(capture.pcm).bytes), 32000.0, 1600.0);

    // A cancelled subscription hears nothing more, although the recorder still runs.
    mic.cancel();
    // Half a second of tone would add about 16000 bytes. The 800 ms wait gives it time to arrive,
    // so an unchanged size means that the cancelled handlers were left alone.
    const qsizetype heard = capture.pcm.size();
    ASSERT_EQ(PulseAudioServer::feedTone(0.5), QString());
    waitUntil([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_EQ(capture.pcm.size(), heard);
    EXPECT_TRUE(syncWait(recorder.isRecording()));

    syncWait(recorder.stop());
}

TEST(AudioRecorderPulse, ASoundServerThatGoesAwayFailsTheStreamAndStops)
{
    if (!PulseAudioServer::isChild())
        return runAgainstPrivateSoundServer();

    AudioRecorder recorder;
    QList<RecordState> states;
    const Subscription following = recorder.onStateChanged([&](RecordState state) { states.append(state); });
    Capture capture;
    Subscription mic = syncWait(recorder.startStream(RecordConfig{}, capture.handlers()));
    // Wait until the start has been reported, so that the server goes away under a running stream.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));

    ASSERT_EQ(runTool(QStringLiteral("pactl"), {QStringLiteral("exit")}), QString());
    ASSERT_TRUE(waitUntil([&] { return !capture.errors.isEmpty(); }));
    EXPECT_TRUE(messageOf(capture.errors.at(0)).startsWith(QStringLiteral("The microphone stream failed: ")))
        << messageOf(capture.errors.at(0)).toStdString();
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (QList<RecordState>{RecordState::record, RecordState::stop}));
    EXPECT_FALSE(syncWait(recorder.isRecording()));
    // Stopping after the failure must neither throw nor report the same failure again, hence the
    // single error below.
    syncWait(recorder.stop());
    EXPECT_EQ(capture.errors.size(), 1);
}

TEST(AudioRecorder, ListingFailuresReachTheCallerAndAnEmptyListIsNoFailure)
{
    // The constructor accepts a replacement for the listing, so no sound server is needed here.
    // The exception keeps its own type on the way through the task.
    AudioRecorder failing([]() -> QList<InputDevice> { throw std::runtime_error("sound server unreachable"); });
    EXPECT_THROW(syncWait(failing.listInputDevices()), std::runtime_error);

    AudioRecorder empty([] { return QList<InputDevice>(); });
    EXPECT_TRUE(syncWait(empty.listInputDevices()).isEmpty());
}

TEST(AudioRecorder, NothingToPauseResumeOrStopIsNoFailure)
{
    AudioRecorder recorder([] { return QList<InputDevice>(); });
    QList<RecordState> states;
    const Subscription following = recorder.onStateChanged([&](RecordState state) { states.append(state); });
    syncWait(recorder.pause());
    syncWait(recorder.resume());
    syncWait(recorder.stop());
    syncWait(recorder.dispose());
    // Gives queued state events a chance to be delivered; without it the list could be empty just
    // because nothing had run yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(states.isEmpty());
    EXPECT_THROW(syncWait(recorder.startStream({}, {})), RecorderException);
}

TEST(AudioRecorderFake, EventsArriveOnALaterTurnAndOnlyWhileSubscribed)
{
    FakeRecorder recorder;
    QList<RecordState> states;
    const Subscription following = recorder.onStateChanged([&](RecordState state) { states.append(state); });
    Capture first;
    // Queued before the start, so it is delivered along with the stream, ahead of the chunk pushed
    // afterwards.
    recorder.queuePcm({FakeRecorder::tone(100)});
    Subscription mic = syncWait(recorder.startStream(RecordConfig{}, first.handlers()));
    recorder.pushPcm(FakeRecorder::silence(50));
    EXPECT_TRUE(first.pcm.isEmpty()) << "delivered inside the call";
    // At 32 bytes per millisecond, 100 ms of tone is 3200 bytes and 50 ms of silence is 1600.
    ASSERT_TRUE(waitUntil([&] { return first.pcm.size() == 3200 + 1600; }));

    // A new stream's chunks never reach the old stream's handlers.
    Capture second;
    // Starting again while a stream runs ends the old one first, which accounts for the stop
    // between the two record states below.
    Subscription again = syncWait(recorder.startStream(RecordConfig{}, second.handlers()));
    recorder.pushPcm(FakeRecorder::tone(10));
    ASSERT_TRUE(waitUntil([&] { return second.pcm.size() == 320; }));
    EXPECT_EQ(first.pcm.size(), 4800);

    again.cancel();
    recorder.pushPcm(FakeRecorder::tone(10));
    // Sent after the chunk, so once the state has arrived the chunk has had its turn as well and
    // would have been counted.
    recorder.emitState(RecordState::pause);
    ASSERT_TRUE(waitUntil([&] { return states.size() == 4; }));
    EXPECT_EQ(second.pcm.size(), 320);
    EXPECT_EQ(states, (QList<RecordState>{RecordState::record, RecordState::stop, RecordState::record,
                                          RecordState::pause}));
    EXPECT_TRUE(recorder.paused());
}

TEST(AudioRecorderFake, ScriptedFailuresAndAHeldStart)
{
    FakeRecorder recorder;
    recorder.failNextStart(QStringLiteral("Input device not found"));
    RecordConfig chosen;
    chosen.device = InputDevice{QStringLiteral("bluez_input.00:11"), QStringLiteral("Headset"),
                                InputDeviceType::bluetoothSco};
    // The scripted failure is used up by this start; the next one goes through.
    EXPECT_THROW(syncWait(recorder.startStream(chosen, {})), RecorderException);
    EXPECT_FALSE(recorder.recording());

    // An interruption that arrives while the start is still under way.
    QList<RecordState> states;
    const Subscription following = recorder.onStateChanged([&](RecordState state) { states.append(state); });
    recorder.holdNextStart();
    Capture capture;
    std::optional<Subscription> mic;
    // The task is kept in a variable because the start stays suspended until releaseStart().
    // Meanwhile the pause state is delivered although there is no subscription to the stream yet.
    auto starting = startInto(recorder, capture.handlers(), mic);
    recorder.emitState(RecordState::pause);
    ASSERT_TRUE(waitUntil([&] { return states.size() == 1; }));
    EXPECT_FALSE(mic.has_value());
    recorder.releaseStart();
    ASSERT_TRUE(waitUntil([&] { return mic.has_value(); }));

    recorder.failNextPause(QStringLiteral("pause refused"));
    EXPECT_THROW(syncWait(recorder.pause()), RecorderException);
    // Ends the recording as well as reporting the error to the stream's handler.
    recorder.failStream(QStringLiteral("device removed"));
    ASSERT_TRUE(waitUntil([&] { return capture.errors.size() == 1; }));
    EXPECT_EQ(messageOf(capture.errors.at(0)), QStringLiteral("device removed"));
    EXPECT_FALSE(recorder.recording());

    recorder.failListing(QStringLiteral("no sound server"));
    EXPECT_THROW(syncWait(recorder.listInputDevices()), RecorderException);
    // Failed calls are recorded too: the refused start is the first of two, and the refused pause
    // and listing appear in the call list.
    EXPECT_EQ(recorder.starts().size(), 2);
    EXPECT_EQ(recorder.starts().at(0), chosen);
    EXPECT_EQ(recorder.calls(),
              (QStringList{QStringLiteral("startStream"), QStringLiteral("startStream"), QStringLiteral("pause"),
                           QStringLiteral("listInputDevices")}));
}
