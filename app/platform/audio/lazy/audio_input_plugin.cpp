// The entries of the sound library (see platform/audio/audio_input_api.h), over Qt Multimedia's
// QAudioSource. They are its only exported symbols; no exception leaves them.

#include "platform/audio/audio_input_api.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QPointer>

#include <exception>
#include <memory>

namespace orvane {

namespace {

// The phrases are fragments, put into longer sentences by open here and by the recorder. NoError
// and values outside the list share the last one, so the result is never empty and start can use
// an empty string for success.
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

// Decodes each id as UTF-8 before comparing, as listSystemInputDevices does, so an id taken from
// that list matches. Without a match it returns a null device, which open tests for.
QAudioDevice findInput(const QString &id)
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &input : inputs) {
        if (QString::fromUtf8(input.id()) == id)
            return input;
    }
    return {};
}

// Owns one QAudioSource. start must succeed before the stream is handed out, since until then
// there is no buffer and state changes are not followed.
class SourceStream final : public AudioInputStream
{
public:
    SourceStream(const QAudioDevice &input, const QAudioFormat &format)
        : m_source(std::make_unique<QAudioSource>(input, format))
    {
    }

    ~SourceStream() override
    {
        // Stopping changes the state, and the callback would then run into an owner that is
        // already letting go of this stream. Disconnecting first keeps the destruction silent.
        QObject::disconnect(m_source.get(), nullptr, nullptr, nullptr);
        m_source->stop();
    }

    /// Starts; the reason when it failed.
    QString start(std::function<void()> onStateChanged)
    {
        // Called without a device, QAudioSource returns one of its own to read from, or null on
        // failure. An error is checked too, as a returned device alone does not prove that the
        // start worked.
        m_buffer = m_source->start();
        if (!m_buffer || m_source->error() != QAudio::NoError)
            return describe(m_source->error());
        // Followed only once the start succeeded: a failed start is an error, not a state change.
        QObject::connect(m_source.get(), &QAudioSource::stateChanged, m_source.get(),
                         [onStateChanged = std::move(onStateChanged)](QAudio::State) { onStateChanged(); });
        return {};
    }

    QIODevice *buffer() override { return m_buffer; }

    State state() const override
    {
        switch (m_source->state()) {
        case QAudio::ActiveState:
            return State::active;
        case QAudio::IdleState:
            return State::idle;
        case QAudio::SuspendedState:
            return State::suspended;
        case QAudio::StoppedState:
            break;
        }
        // Stopped is also the answer for a state outside the switch, so the recorder would not
        // take such a stream for a running one.
        return State::stopped;
    }

    QString failure() const override
    {
        return m_source->error() == QAudio::NoError ? QString() : describe(m_source->error());
    }

    void suspend() override { m_source->suspend(); }
    void resume() override { m_source->resume(); }

private:
    std::unique_ptr<QAudioSource> m_source;
    /// The source's buffer, owned by the source, which deletes it before it reports a failure.
    QPointer<QIODevice> m_buffer;
};

// Returns a started stream that the caller owns, or null with the reason in error. Device and
// format are checked before the source is made, so those failures get a message of their own.
AudioInputStream *open(const AudioInputRequest &request, std::function<void()> onStateChanged, QString *error)
{
    QAudioDevice input;
    // A named input that is not found is an error and does not fall back to the default one; just
    // an empty id selects the default.
    if (!request.deviceId.isEmpty()) {
        input = findInput(request.deviceId);
        if (input.isNull()) {
            *error = QStringLiteral("Input device not found: %1").arg(request.deviceName);
            return nullptr;
        }
    } else {
        input = QMediaDevices::defaultAudioInput();
        if (input.isNull()) {
            *error = QStringLiteral("Input device not found: the system has no audio input.");
            return nullptr;
        }
    }

    QAudioFormat format;
    format.setSampleRate(request.sampleRate);
    format.setChannelCount(request.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    // A request for 2 channels at 48000 Hz goes ahead only if the device accepts exactly that with
    // Int16 samples; no nearby format is tried.
    if (!input.isFormatSupported(format)) {
        *error = QStringLiteral("%1 cannot record 16-bit audio with %2 channels at %3 Hz.")
                     .arg(input.description())
                     .arg(request.channels)
                     .arg(request.sampleRate);
        return nullptr;
    }

    auto stream = std::make_unique<SourceStream>(input, format);
    // The unique_ptr still owns the stream here, so a failed start destroys it on return.
    if (const QString failed = stream->start(std::move(onStateChanged)); !failed.isEmpty()) {
        *error = QStringLiteral("PCM reader failed to initialize: %1.").arg(failed);
        return nullptr;
    }
    return stream.release();
}

} // namespace

} // namespace orvane

extern "C" Q_DECL_EXPORT bool orvane_audio_inputs(QList<orvane::AudioInputInfo> *inputs, QString *error)
{
    try {
        // Fetched before the output list is cleared, so an exception from the query leaves the
        // caller's list as it was.
        const QList<QAudioDevice> devices = QMediaDevices::audioInputs();
        inputs->clear();
        for (const QAudioDevice &device : devices)
            inputs->append(orvane::AudioInputInfo{device.id(), device.description()});
        return true;
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
    }
    return false;
}

extern "C" Q_DECL_EXPORT orvane::AudioInputStream *
orvane_audio_open(const orvane::AudioInputRequest &request, std::function<void()> onStateChanged, QString *error)
{
    try {
        return orvane::open(request, std::move(onStateChanged), error);
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
    }
    return nullptr;
}
