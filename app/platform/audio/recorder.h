#pragma once

// The microphone as a capture sees it: a permission check, the list of inputs, one stream of raw
// PCM at a time with pause, resume and stop, and a stream of state events. `AudioRecorder` records
// from the sound server; tests drive a scripted recorder through the same interface.
//
//   auto recorder = std::make_shared<AudioRecorder>();
//   auto follow = recorder->onStateChanged([](RecordState state) { ... });
//   auto starting = recorder->startStream(RecordConfig{}, {
//       .onData = [](const QByteArray &pcm) { ... },          // 16-bit mono samples, low byte first
//       .onError = [](std::exception_ptr error) { ... },      // the stream failed while running
//   });
//   Subscription mic = co_await std::move(starting);          // throws when the start fails
//   ...
//   mic.cancel();                                             // no more chunks; still recording
//   co_await recorder->stop();
//
// Every chunk, stream error and state event is posted to the thread that made the recorder (the
// UI thread) and arrives on a later turn of its event loop, never inside a call to the recorder.
// Events already posted when a recorder is destroyed are dropped.

#include "platform/audio/input_device.h"
#include "platform/errors/message_exception.h"
#include "platform/state/broadcast.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace orvane {

/// The recorder could not do what it was asked; the message says why.
class RecorderException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// The recorder's state changes: paused (by a call or by the system), recording, stopped.
enum class RecordState { pause, record, stop };

/// What the recorder does while another application takes the microphone.
enum class AudioInterruptionMode {
    /// Nothing: the stream goes on.
    none,
    /// Pause while the microphone is taken, resume afterwards; both are reported as state events.
    pauseResume,
};

/// How a stream records. The samples are always signed 16-bit PCM, low byte first, without a
/// header.
struct RecordConfig {
    int sampleRate = 16000;
    int numChannels = 1;
    /// Bits per second of an encoded recording; raw PCM ignores it.
    int bitRate = 128000;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
    /// The input to record from; none records from the system's default input.
    std::optional<InputDevice> device;
    /// Let the recorder bring up a Bluetooth headset's hands-free link itself.
    bool manageBluetooth = false;
    AudioInterruptionMode interruption = AudioInterruptionMode::pauseResume;

    bool operator==(const RecordConfig &) const = default;
};

/// Where the chunks of one stream go.
struct PcmHandlers {
    /// One block of samples, in recording order.
    std::function<void(const QByteArray &pcm)> onData;
    /// The running stream failed (the device went away, the sound server refused it). Not called
    /// for failures of a start, which the start throws.
    std::function<void(std::exception_ptr error)> onError;
};

class Recorder
{
public:
    Recorder();
    virtual ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    /// Whether the application may record from the microphone.
    virtual QCoro::Task<bool> hasPermission() = 0;
    /// The inputs that can record, in the sound server's order; an empty list when there are
    /// none. Throws when they cannot be listed.
    virtual QCoro::Task<QList<InputDevice>> listInputDevices() = 0;
    /// Starts recording with `config` and sends the samples to `handlers` until the returned
    /// subscription is cancelled or the recording stops. A stream still running is stopped first.
    /// Throws RecorderException when the input cannot be opened; the message then contains
    /// "Input device not found" for an input that does not exist and "PCM reader failed to
    /// initialize" for one that cannot be opened, the texts `classifyMicStartFailure` knows.
    virtual QCoro::Task<Subscription> startStream(RecordConfig config, PcmHandlers handlers) = 0;
    /// Pauses the running stream; nothing when none runs.
    virtual QCoro::Task<void> pause() = 0;
    /// Resumes a paused stream; nothing when none is paused.
    virtual QCoro::Task<void> resume() = 0;
    /// Stops the stream; the chunks recorded until now are still delivered. Nothing when none runs.
    virtual QCoro::Task<void> stop() = 0;
    /// True from a successful start until the stream stops, paused or not.
    virtual QCoro::Task<bool> isRecording() = 0;
    /// Stops any stream and releases the input; the recorder cannot start again.
    virtual QCoro::Task<void> dispose() = 0;

    /// Calls `listener` with each state change until the subscription ends.
    [[nodiscard]] Subscription onStateChanged(std::function<void(RecordState)> listener);

protected:
    /// Makes `handlers` the receiver of a stream that starts now. Events posted for an earlier
    /// stream still reach that stream's handlers; later ones do not.
    Subscription beginStream(PcmHandlers handlers);
    /// Posts a chunk to the current stream's handlers.
    void postData(QByteArray pcm);
    /// Posts a failure to the current stream's handlers.
    void postError(std::exception_ptr error);
    /// Ends the current stream once the events posted for it have been delivered.
    void endStream();
    /// Posts a state change to the state listeners.
    void postState(RecordState state);

private:
    struct Stream;

    void post(std::function<void()> event);

    /// The receiver of the posted events; destroying it drops those not yet delivered.
    std::unique_ptr<QObject> m_context;
    Broadcast<RecordState> m_states;
    std::shared_ptr<Stream> m_stream;
};

/// Makes a new recorder; the capture controller makes one per run and again after a recording
/// from a Bluetooth headset.
using RecorderFactory = std::function<std::shared_ptr<Recorder>()>;

} // namespace orvane
