/*
 * Records from one input stream at a time and passes its samples, states and failure to the
 * handlers of the current subscription. startStream ends an earlier stream, installs the handlers
 * and then opens the input, so the first state report already has a receiver. From there the
 * buffer's readyRead drives drain, and the stream's callback drives sourceStateChanged. Pausing
 * and stopping drain first, so samples come ahead of the state that follows them.
 */
#include "platform/audio/audio_recorder.h"

#include "platform/audio/audio_library.h"

#include <QIODevice>

namespace orvane {

AudioRecorder::AudioRecorder(InputDeviceLister lister)
    : m_lister(std::move(lister))
{
}

AudioRecorder::~AudioRecorder()
{
    release();
}

QCoro::Task<bool> AudioRecorder::hasPermission()
{
    co_return true;
}

QCoro::Task<QList<InputDevice>> AudioRecorder::listInputDevices()
{
    if (!m_lister)
        throw RecorderException(QStringLiteral("This recorder cannot list its inputs."));
    co_return m_lister();
}

QCoro::Task<Subscription> AudioRecorder::startStream(RecordConfig config, PcmHandlers handlers)
{
    if (m_disposed)
        throw RecorderException(QStringLiteral("The recorder was disposed."));
    if (m_source) {
        auto stopping = stop();
        co_await stopping;
    }
    Subscription subscription = beginStream(std::move(handlers));
    try {
        open(config);
    } catch (...) {
        // The handlers were installed before the open, so a failed open has to end that
        // subscription before the caller sees the exception.
        endStream();
        throw;
    }
    co_return subscription;
}

void AudioRecorder::open(const RecordConfig &config)
{
    if (config.sampleRate <= 0 || config.numChannels <= 0) {
        throw RecorderException(QStringLiteral("Cannot record %1 channels at %2 Hz.")
                                    .arg(config.numChannels)
                                    .arg(config.sampleRate));
    }
    const OrvaneAudioOpen openInput = audioOpenEntry();
    AudioInputRequest request;
    if (config.device) {
        request.deviceId = config.device->id;
        request.deviceName = config.device->label.isEmpty() ? config.device->id : config.device->label;
        // An input without a name cannot be found; asking for the default one instead would
        // record from a device the user did not choose.
        if (request.deviceId.isEmpty())
            throw RecorderException(QStringLiteral("Input device not found: %1").arg(request.deviceName));
    }
    request.sampleRate = config.sampleRate;
    request.channels = config.numChannels;
    QString error;
    // The callback captures this, which holds because release destroys the stream before the
    // recorder goes away.
    m_source.reset(openInput(request, [this] { sourceStateChanged(); }, &error));
    if (!m_source)
        throw RecorderException(error);
    m_buffer = m_source->buffer();
    // A fresh receiver per stream lets release cut the readyRead connection by deleting one
    // object.
    m_receiver = std::make_unique<QObject>();
    QObject::connect(m_buffer, &QIODevice::readyRead, m_receiver.get(), [this] { drain(); });
    // The stream calls back just for changes after its start, so the state it started in is
    // reported here.
    sourceStateChanged();
}

QCoro::Task<void> AudioRecorder::pause()
{
    if (!running() || m_source->state() == AudioInputStream::State::suspended)
        co_return;
    drain();
    // Suspending may itself call sourceStateChanged, which reports the pause; the report below is
    // then dropped as a repeat.
    m_source->suspend();
    report(RecordState::pause);
}

QCoro::Task<void> AudioRecorder::resume()
{
    if (!m_source || m_source->state() != AudioInputStream::State::suspended)
        co_return;
    m_source->resume();
    report(RecordState::record);
}

QCoro::Task<void> AudioRecorder::stop()
{
    if (!m_source)
        co_return;
    // Read before release, after which running() is false. A suspended stream counts as running,
    // so stopping a paused recording still drains and reports stop, while one that had already
    // stopped by itself is just released.
    const bool wasRunning = running();
    if (wasRunning)
        drain();
    endStream();
    release();
    if (wasRunning)
        report(RecordState::stop);
}

QCoro::Task<bool> AudioRecorder::isRecording()
{
    co_return running();
}

QCoro::Task<void> AudioRecorder::dispose()
{
    if (m_disposed)
        co_return;
    // Set before stopping, so a startStream call made from here on throws instead of opening a new
    // input.
    m_disposed = true;
    auto stopping = stop();
    co_await stopping;
}

void AudioRecorder::drain()
{
    // The pointer clears itself when the stream deletes its buffer, as can happen on a failure, so
    // a late drain does nothing.
    if (!m_buffer)
        return;
    postData(m_buffer->readAll());
}

void AudioRecorder::sourceStateChanged()
{
    if (!m_source)
        return;
    switch (m_source->state()) {
    case AudioInputStream::State::active:
    case AudioInputStream::State::idle:
        report(RecordState::record);
        break;
    case AudioInputStream::State::suspended:
        report(RecordState::pause);
        break;
    case AudioInputStream::State::stopped:
        // Our own stop reports itself; a source that stops by itself has failed.
        if (const QString failure = m_source->failure(); !failure.isEmpty()) {
            drain();
            postError(std::make_exception_ptr(
                RecorderException(QStringLiteral("The microphone stream failed: %1.").arg(failure))));
            endStream();
        }
        report(RecordState::stop);
        break;
    }
}

// Drops a state equal to the last one reported. With record, pause, pause, record the handlers get
// three events.
void AudioRecorder::report(RecordState state)
{
    if (m_reported == state)
        return;
    m_reported = state;
    postState(state);
}

void AudioRecorder::release()
{
    if (!m_source)
        return;
    // The receiver goes first, so no readyRead can reach drain while the stream is being torn
    // down.
    m_receiver.reset();
    // The stream stops without reporting anything further.
    m_source.reset();
    m_buffer.clear();
}

bool AudioRecorder::running() const
{
    return m_source && m_source->state() != AudioInputStream::State::stopped;
}

} // namespace orvane
