#pragma once

// The recorder over the sound server (PulseAudio, or PipeWire through its PulseAudio service),
// through Qt's QAudioSource in the sound library (audio_input_api.h). The server converts whatever the input delivers to the requested
// rate and channel count, so every stream is exactly the configured PCM.
//
// What Linux leaves out: desktop sessions need no microphone permission; the sound server offers
// no per-stream gain control, echo cancellation or noise suppression, no Bluetooth link for the
// recorder to manage (a headset's microphone is an input of its own once the headset is in its
// hands-free profile) and no interruptions, so those options of RecordConfig change nothing.
// A source the server suspends or resumes is still reported as a state event.

#include "platform/audio/audio_input_api.h"
#include "platform/audio/recorder.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace orvane {

class AudioRecorder final : public Recorder
{
public:
    /// A recorder that lists inputs with `lister` (the sound server's by default).
    explicit AudioRecorder(InputDeviceLister lister = &listSystemInputDevices);
    ~AudioRecorder() override;

    /// Always true: desktop sessions give every application the microphone.
    QCoro::Task<bool> hasPermission() override;
    /// The lister's inputs; its failure reaches the caller.
    QCoro::Task<QList<InputDevice>> listInputDevices() override;
    QCoro::Task<Subscription> startStream(RecordConfig config, PcmHandlers handlers) override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<bool> isRecording() override;
    QCoro::Task<void> dispose() override;

private:
    /// Opens the stream; throws RecorderException.
    void open(const RecordConfig &config);
    /// Hands on every sample the source has buffered.
    void drain();
    void sourceStateChanged();
    void report(RecordState state);
    /// Stops and releases the source without reporting anything further.
    void release();
    bool running() const;

    InputDeviceLister m_lister;
    std::unique_ptr<AudioInputStream> m_source;
    /// The stream's buffer, owned by the stream, which deletes it before it reports a failure.
    QPointer<QIODevice> m_buffer;
    /// Receives the buffer's signals while a stream is open.
    std::unique_ptr<QObject> m_receiver;
    std::optional<RecordState> m_reported;
    bool m_disposed = false;
};

} // namespace orvane
