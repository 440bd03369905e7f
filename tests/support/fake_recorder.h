#pragma once

// A scripted microphone for tests of the code that records. It keeps the recorder's contract
// (chunks, stream errors and state events are posted and arrive on a later turn of the event
// loop) but takes its inputs, its PCM and its failures from the test, and logs every call.
//
//   auto recorder = std::make_shared<FakeRecorder>();
//   recorder->setInputDevices({{u"alsa_input.usb-Mic"_s, u"USB Mic"_s, InputDeviceType::usb}});
//   recorder->failNextStart(u"Input device not found"_s);     // the chosen input fails to open
//   ... the code under test starts a stream (and falls back to the default input) ...
//   recorder->pushPcm(FakeRecorder::tone(100));                // 100 ms of tone
//   recorder->emitState(RecordState::pause);                    // another app took the microphone
//   waitUntil([&] { return ...; });                             // let the posted events arrive
//   EXPECT_EQ(recorder->calls(), (QStringList{u"hasPermission"_s, u"listInputDevices"_s, ...}));

#include "platform/async/completion.h"
#include "platform/audio/recorder.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace orvane::test {

class FakeRecorder final : public Recorder
{
public:
    FakeRecorder() = default;

    // --- What the recorder answers

    /// The answer of hasPermission; true unless set.
    void setPermission(bool granted) { m_permission = granted; }
    /// The inputs listInputDevices gives (none unless set); also ends a failListing.
    void setInputDevices(QList<InputDevice> devices);
    /// Every listing throws a RecorderException with `message` until setInputDevices.
    void failListing(const QString &message);
    /// The next start throws `error` (one queued failure per start).
    void failNextStart(std::exception_ptr error);
    /// The next start throws a RecorderException with `message`.
    void failNextStart(const QString &message);
    /// The next pause, resume or stop throws a RecorderException with `message` and changes nothing.
    void failNextPause(const QString &message);
    void failNextResume(const QString &message);
    void failNextStop(const QString &message);
    /// The next start waits until releaseStart; events pushed meanwhile arrive while it waits.
    void holdNextStart();
    /// Lets a held start finish.
    void releaseStart();
    /// Chunks posted as soon as the next stream starts, in order.
    void queuePcm(QList<QByteArray> chunks);

    // --- Driving a running stream

    /// Posts a chunk to the running stream; nothing while none runs.
    void pushPcm(const QByteArray &pcm);
    /// The running stream fails with `error`: posted to its error handler, then the recorder
    /// stops and reports it, as the real one does.
    void failStream(std::exception_ptr error);
    void failStream(const QString &message);
    /// A state change the system made on its own, such as another application taking the
    /// microphone (pause) and giving it back (record); updates paused() and recording().
    void emitState(RecordState state);

    // --- What happened

    /// The calls made, oldest first: "hasPermission", "listInputDevices", "startStream", "pause",
    /// "resume", "stop", "isRecording", "dispose" (failed calls included).
    const QStringList &calls() const { return m_calls; }
    /// The configuration of every start, failed ones included.
    const QList<RecordConfig> &starts() const { return m_starts; }
    /// Whether a stream runs (paused or not).
    bool recording() const { return m_recording; }
    bool paused() const { return m_paused; }
    bool disposed() const { return m_disposed; }

    // --- PCM to push

    /// A sine tone of `ms` milliseconds, 16-bit mono at `sampleRate`, peaking at `amplitude`.
    static QByteArray tone(int ms, int amplitude = 8000, int frequency = 440, int sampleRate = 16000);
    /// `ms` milliseconds of digital silence.
    static QByteArray silence(int ms, int sampleRate = 16000);

    // --- The recorder

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<QList<InputDevice>> listInputDevices() override;
    QCoro::Task<Subscription> startStream(RecordConfig config, PcmHandlers handlers) override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<bool> isRecording() override;
    QCoro::Task<void> dispose() override;

private:
    /// Throws the first queued failure, if any.
    static void throwQueued(std::deque<std::exception_ptr> &failures);
    void stopNow();

    bool m_permission = true;
    QList<InputDevice> m_devices;
    std::optional<QString> m_listingFailure;
    std::deque<std::exception_ptr> m_startFailures;
    std::deque<std::exception_ptr> m_pauseFailures;
    std::deque<std::exception_ptr> m_resumeFailures;
    std::deque<std::exception_ptr> m_stopFailures;
    std::shared_ptr<Completion> m_startGate;
    QList<QByteArray> m_queuedPcm;

    QStringList m_calls;
    QList<RecordConfig> m_starts;
    bool m_recording = false;
    bool m_paused = false;
    bool m_disposed = false;
};

} // namespace orvane::test
