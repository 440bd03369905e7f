#include "platform/audio/audio_recorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

namespace orvane {

namespace {

QString describe(QAudio::Error error)
{
    switch (error) {
    case QAudio::NoError:
        break;
    case QAudio::OpenError:
        return QStringLiteral("the sound server could not open the input");
    case QAudio::IOError:
        return QStringLiteral("reading from the input failed");
    case QAudio::UnderrunError:
        return QStringLiteral("the input stopped delivering audio");
    case QAudio::FatalError:
        return QStringLiteral("the sound server failed");
    }
    return QStringLiteral("no reason was given");
}

QAudioDevice findInput(const InputDevice &wanted)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &input : inputs) {
        if (QString::fromUtf8(input.id()) == wanted.id)
            return input;
    }
    return {};
}

} // namespace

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
    QAudioDevice input;
    if (config.device) {
        input = findInput(*config.device);
        if (input.isNull()) {
            const QString name = config.device->label.isEmpty() ? config.device->id : config.device->label;
            throw RecorderException(QStringLiteral("Input device not found: %1").arg(name));
        }
    } else {
        input = QMediaDevices::defaultAudioInput();
        if (input.isNull())
            throw RecorderException(QStringLiteral("Input device not found: the system has no audio input."));
    }

    QAudioFormat format;
    format.setSampleRate(config.sampleRate);
    format.setChannelCount(config.numChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!input.isFormatSupported(format)) {
        throw RecorderException(QStringLiteral("%1 cannot record 16-bit audio with %2 channels at %3 Hz.")
                                    .arg(input.description())
                                    .arg(config.numChannels)
                                    .arg(config.sampleRate));
    }

    m_source = std::make_unique<QAudioSource>(input, format);
    m_buffer = m_source->start();
    if (!m_buffer || m_source->error() != QAudio::NoError) {
        const QAudio::Error error = m_source->error();
        release();
        throw RecorderException(QStringLiteral("PCM reader failed to initialize: %1.").arg(describe(error)));
    }
    // Followed only once the start succeeded: a failed start is thrown, not reported.
    QObject::connect(m_source.get(), &QAudioSource::stateChanged, m_source.get(),
                     [this](QAudio::State state) { sourceStateChanged(state); });
    QObject::connect(m_buffer, &QIODevice::readyRead, m_source.get(), [this] { drain(); });
    sourceStateChanged(m_source->state());
}

QCoro::Task<void> AudioRecorder::pause()
{
    if (!running() || m_source->state() == QAudio::SuspendedState)
        co_return;
    drain();
    m_source->suspend();
    report(RecordState::pause);
}

QCoro::Task<void> AudioRecorder::resume()
{
    if (!m_source || m_source->state() != QAudio::SuspendedState)
        co_return;
    m_source->resume();
    report(RecordState::record);
}

QCoro::Task<void> AudioRecorder::stop()
{
    if (!m_source)
        co_return;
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
    m_disposed = true;
    auto stopping = stop();
    co_await stopping;
}

void AudioRecorder::drain()
{
    if (!m_buffer)
        return;
    postData(m_buffer->readAll());
}

void AudioRecorder::sourceStateChanged(QAudio::State state)
{
    switch (state) {
    case QAudio::ActiveState:
    case QAudio::IdleState:
        report(RecordState::record);
        break;
    case QAudio::SuspendedState:
        report(RecordState::pause);
        break;
    case QAudio::StoppedState:
        // Our own stop reports itself; a source that stops by itself has failed.
        if (m_source && m_source->error() != QAudio::NoError) {
            drain();
            postError(std::make_exception_ptr(RecorderException(
                QStringLiteral("The microphone stream failed: %1.").arg(describe(m_source->error())))));
            endStream();
        }
        report(RecordState::stop);
        break;
    }
}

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
    QObject::disconnect(m_source.get(), nullptr, nullptr, nullptr);
    if (m_buffer)
        QObject::disconnect(m_buffer, nullptr, m_source.get(), nullptr);
    m_source->stop();
    m_source.reset();
    m_buffer.clear();
}

bool AudioRecorder::running() const
{
    return m_source && m_source->state() != QAudio::StoppedState;
}

} // namespace orvane
