/*
 * Scripts a recorder around three flags: recording, paused and disposed. The asynchronous calls
 * log themselves first, so failed ones are logged too; start, pause, resume and stop then throw a
 * queued failure before they change a flag, and only after that post their events. Streams end
 * through stopNow(), whether by stop, dispose, a stream failure, a system stop or a new start. A
 * held start is suspended inside startStream(), so the other methods can run before it goes on.
 */
#include "support/fake_recorder.h"

#include <QtEndian>

#include <cmath>
#include <numbers>
#include <utility>

namespace orvane::test {

namespace {

std::exception_ptr recorderError(const QString &message)
{
    return std::make_exception_ptr(RecorderException(message));
}

} // namespace

void FakeRecorder::setInputDevices(QList<InputDevice> devices)
{
    m_devices = std::move(devices);
    m_listingFailure.reset();
}

void FakeRecorder::failListing(const QString &message)
{
    m_listingFailure = message;
}

void FakeRecorder::failNextStart(std::exception_ptr error)
{
    m_startFailures.push_back(std::move(error));
}

void FakeRecorder::failNextStart(const QString &message)
{
    failNextStart(recorderError(message));
}

void FakeRecorder::failNextPause(const QString &message)
{
    m_pauseFailures.push_back(recorderError(message));
}

void FakeRecorder::failNextResume(const QString &message)
{
    m_resumeFailures.push_back(recorderError(message));
}

void FakeRecorder::failNextStop(const QString &message)
{
    m_stopFailures.push_back(recorderError(message));
}

void FakeRecorder::holdNextStart()
{
    m_startGate = std::make_shared<Completion>();
}

void FakeRecorder::releaseStart()
{
    // The member is cleared before complete(), so a start made by the code this wakes does not
    // meet the old gate. Without a held start this does nothing.
    if (auto gate = std::exchange(m_startGate, nullptr))
        gate->complete();
}

void FakeRecorder::queuePcm(QList<QByteArray> chunks)
{
    m_queuedPcm.append(std::move(chunks));
}

void FakeRecorder::pushPcm(const QByteArray &pcm)
{
    if (m_recording)
        postData(pcm);
}

void FakeRecorder::failStream(std::exception_ptr error)
{
    if (!m_recording)
        return;
    // The error is posted before stopNow() ends the stream, so it is queued ahead of the stop
    // event.
    postError(std::move(error));
    stopNow();
}

void FakeRecorder::failStream(const QString &message)
{
    failStream(recorderError(message));
}

void FakeRecorder::emitState(RecordState state)
{
    switch (state) {
    case RecordState::pause:
        // With no stream running the pause event is still posted below, but paused() stays false.
        m_paused = m_recording;
        break;
    case RecordState::record:
        m_paused = false;
        break;
    case RecordState::stop:
        // stopNow() posts the stop event itself; returning here keeps it from being posted twice.
        if (m_recording) {
            stopNow();
            return;
        }
        break;
    }
    postState(state);
}

QByteArray FakeRecorder::tone(int ms, int amplitude, int frequency, int sampleRate)
{
    // 100 ms at 16000 Hz gives 1600 samples, or 3200 bytes; a fraction of a sample is dropped.
    // Widening the rate first keeps the product from overflowing int.
    const qsizetype samples = qsizetype(sampleRate) * ms / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * double(i) / sampleRate;
        // `amplitude` must not exceed 32767, or the peaks no longer fit 16 bits.
        const auto sample = qint16(std::lround(amplitude * std::sin(phase)));
        qToLittleEndian(sample, pcm.data() + i * 2);
    }
    return pcm;
}

QByteArray FakeRecorder::silence(int ms, int sampleRate)
{
    // Divides before doubling so that the length stays a whole number of samples: 10 ms at 22050
    // Hz is 220 samples and 440 bytes, not 441.
    return QByteArray(qsizetype(sampleRate) * ms / 1000 * 2, '\0');
}

QCoro::Task<bool> FakeRecorder::hasPermission()
{
    m_calls.append(QStringLiteral("hasPermission"));
    co_return m_permission;
}

QCoro::Task<QList<InputDevice>> FakeRecorder::listInputDevices()
{
    m_calls.append(QStringLiteral("listInputDevices"));
    if (m_listingFailure)
        throw RecorderException(*m_listingFailure);
    // A copy: QCoro moves from a returned lvalue, which would empty the list for the next call.
    const QList<InputDevice> devices = m_devices;
    co_return devices;
}

QCoro::Task<Subscription> FakeRecorder::startStream(RecordConfig config, PcmHandlers handlers)
{
    m_calls.append(QStringLiteral("startStream"));
    m_starts.append(config);
    // The local copy keeps the gate alive while this start waits, since releaseStart() clears the
    // member.
    if (auto gate = m_startGate) {
        auto released = Completion::wait(gate);
        co_await std::move(released);
    }
    // Checked after the wait, so a dispose() during a held start makes it fail. A queued failure
    // is then left unused.
    if (m_disposed)
        throw RecorderException(QStringLiteral("The recorder was disposed."));
    throwQueued(m_startFailures);
    // A start over a running stream ends that one first, so its stop event comes before the new
    // record event.
    if (m_recording)
        stopNow();
    Subscription subscription = beginStream(std::move(handlers));
    m_recording = true;
    m_paused = false;
    postState(RecordState::record);
    // Taking the chunks out of the queue keeps a later start from posting them again.
    for (const QByteArray &pcm : std::exchange(m_queuedPcm, {}))
        postData(pcm);
    co_return subscription;
}

QCoro::Task<void> FakeRecorder::pause()
{
    m_calls.append(QStringLiteral("pause"));
    // Comes before the idle check, so a queued failure is thrown even when there is nothing to
    // pause.
    throwQueued(m_pauseFailures);
    if (!m_recording || m_paused)
        co_return;
    m_paused = true;
    postState(RecordState::pause);
}

QCoro::Task<void> FakeRecorder::resume()
{
    m_calls.append(QStringLiteral("resume"));
    throwQueued(m_resumeFailures);
    if (!m_recording || !m_paused)
        co_return;
    m_paused = false;
    postState(RecordState::record);
}

QCoro::Task<void> FakeRecorder::stop()
{
    m_calls.append(QStringLiteral("stop"));
    throwQueued(m_stopFailures);
    if (m_recording)
        stopNow();
    co_return;
}

QCoro::Task<bool> FakeRecorder::isRecording()
{
    m_calls.append(QStringLiteral("isRecording"));
    co_return m_recording;
}

QCoro::Task<void> FakeRecorder::dispose()
{
    m_calls.append(QStringLiteral("dispose"));
    if (m_recording)
        stopNow();
    m_disposed = true;
    co_return;
}

void FakeRecorder::throwQueued(std::deque<std::exception_ptr> &failures)
{
    if (failures.empty())
        return;
    std::exception_ptr error = std::move(failures.front());
    // Removed before the rethrow, which leaves the function, so the next call does not meet the
    // same failure.
    failures.pop_front();
    std::rethrow_exception(error);
}

void FakeRecorder::stopNow()
{
    m_recording = false;
    m_paused = false;
    endStream();
    postState(RecordState::stop);
}

} // namespace orvane::test
