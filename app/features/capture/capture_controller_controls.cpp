// A running recording under control: pause and resume (by the user or by another application
// taking the microphone), the 1 s clock with the time limit, the silence warning, the battery
// readings and the headset check, the style switch and the recorder routines of stop and cancel.

#include "features/capture/capture_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/event_log.h"
#include "core/app/processing_service.h"
#include "core/app/recording_service.h"
#include "core/app/run_detached.h"

namespace orvane {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kClockInterval{1000};
constexpr std::chrono::milliseconds kSilenceAfter{15000};
/// The device is sampled and the headset checked on every fifth tick.
constexpr qint64 kMonitorEveryTicks = 5;

} // namespace

QCoro::Task<void> CaptureController::pause()
{
    const auto self = shared_from_this();
    if (!isRecording() || state().paused)
        co_return;
    // From now on incoming audio is dropped.
    m_userPaused = true;
    const qint64 generation = m_generation;
    const auto recorder = m_recorder;
    try {
        auto pausing = recorder->pause();
        co_await std::move(pausing);
    } catch (...) {
        if (current(generation))
            m_userPaused = false;
        throw;
    }
    if (current(generation))
        _markPaused();
}

QCoro::Task<void> CaptureController::resume()
{
    const auto self = shared_from_this();
    if (!isRecording() || !state().paused)
        co_return;
    const bool wasUserPaused = std::exchange(m_userPaused, false);
    const qint64 generation = m_generation;
    const auto recorder = m_recorder;
    try {
        auto resuming = recorder->resume();
        co_await std::move(resuming);
    } catch (...) {
        if (current(generation))
            m_userPaused = wasUserPaused;
        throw;
    }
    if (current(generation))
        _markResumed();
}

void CaptureController::_markPaused(const std::optional<QString> &notice)
{
    if (!mounted() || state().paused)
        return;
    m_clockTimer.cancel();
    CaptureStateChanges changes{.paused = true};
    if (notice)
        changes.micNotice = *notice;
    publish(changes);
    _sendRecordingUpdate(true);
}

void CaptureController::_markResumed()
{
    if (!mounted() || !state().paused)
        return;
    // The silence warning counts afresh from here.
    m_lastSpeechAt = state().elapsed;
    _startTimer();
    CaptureStateChanges changes{.paused = false};
    // Only the interruption's own notice goes; a storage or microphone notice stays.
    changes.clearMicNotice = state().micNotice == QString::fromUtf16(CaptureTexts::interrupted);
    publish(changes);
    _sendRecordingUpdate(false);
}

void CaptureController::_sendRecordingUpdate(bool paused)
{
    const auto elapsedMs = int(state().elapsed.count());
    auto updating = RecordingService::update(elapsedMs, paused);
}

void CaptureController::_onRecorderState(RecordState event)
{
    if (!mounted())
        return;
    const CaptureStage stage = state().stage;
    if (stage != CaptureStage::recording && stage != CaptureStage::preparing)
        return;
    switch (event) {
    case RecordState::pause:
        // Another application took the microphone.
        if (!m_userPaused && !state().paused) {
            EventLog::log(QStringLiteral("capture.interrupted"));
            _markPaused(QString::fromUtf16(CaptureTexts::interrupted));
        }
        break;
    case RecordState::record:
        if (m_userPaused) {
            // The recorder resumed by itself when the interruption ended, but the user paused.
            auto repausing = _repause();
        } else if (state().paused) {
            EventLog::log(QStringLiteral("capture.interruption-ended"));
            _markResumed();
        }
        break;
    case RecordState::stop:
        break;
    }
}

QCoro::Task<void> CaptureController::_repause()
{
    const auto recorder = m_recorder;
    try {
        auto pausing = recorder->pause();
        co_await std::move(pausing);
    } catch (const std::exception &error) {
        EventLog::error(QStringLiteral("capture.repause-failed"), error);
    } catch (...) {
        EventLog::error(QStringLiteral("capture.repause-failed"), QStringLiteral("UnknownError"), QString());
    }
}

void CaptureController::_startTimer()
{
    const std::weak_ptr<CaptureController> weak = weak_from_this();
    m_clockTimer = Timers::current().periodic(kClockInterval, nullptr, [weak] {
        if (const auto controller = weak.lock())
            controller->_onClockTick();
    });
}

void CaptureController::_onClockTick()
{
    if (!mounted())
        return;
    const std::chrono::milliseconds elapsed = state().elapsed + kClockInterval;
    publish({.elapsed = elapsed});
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    if (seconds < settings().maxRecordingSeconds) {
        _maybeSilenceWarning();
        if (++m_ticks % kMonitorEveryTicks == 0) {
            auto sampling = _sampleDevice();
            auto checking = _checkMicRoute(m_generation);
        }
        return;
    }
    // The time limit. The clock stops here, so that no further tick asks again while the stop
    // (from the background, after the processing notice started) is on its way.
    m_clockTimer.cancel();
    if (m_backgrounded)
        runDetached(_stopFromNotification());
    else
        runDetached(stop());
}

void CaptureController::_maybeSilenceWarning()
{
    const CaptureState &now = state();
    // Speech is only detected by the live pipeline, and the default input is not judged.
    const bool silent = m_mic.device.has_value() && m_liveOnDevice && !now.paused
                        && now.stage == CaptureStage::recording && now.elapsed - m_lastSpeechAt >= kSilenceAfter;
    if (silent != now.micSilent)
        publish({.micSilent = silent});
}

QCoro::Task<void> CaptureController::_sampleDevice()
{
    const auto self = shared_from_this();
    auto reading = DeviceStats::read();
    const std::optional<DeviceStatsSnapshot> stats = co_await std::move(reading);
    if (!stats)
        co_return;
    if (stats->batteryLevel)
        m_lastBattery = stats->batteryLevel;
    if (stats->batteryTemperatureC && (!m_maxBatteryTempC || *stats->batteryTemperatureC > *m_maxBatteryTempC))
        m_maxBatteryTempC = stats->batteryTemperatureC;
}

QCoro::Task<void> CaptureController::_checkMicRoute(qint64 generation)
{
    const auto self = shared_from_this();
    if (m_routeSwitched || !isRecording() || !m_mic.device)
        co_return;
    const std::optional<MicPreference> preference = micPreferenceFor(m_mic.device->type);
    if (!preference)
        co_return;
    QList<InputDevice> devices;
    try {
        const auto recorder = m_recorder;
        auto listing = recorder->listInputDevices();
        devices = co_await std::move(listing);
    } catch (...) {
        co_return;
    }
    if (!current(generation) || m_routeSwitched || !isRecording() || !m_mic.device)
        co_return;
    for (const InputDevice &device : std::as_const(devices)) {
        if (micPreferenceFor(device.type) == preference)
            co_return;
    }
    // The headset is gone. The system's default input takes over the running stream by itself.
    m_routeSwitched = true;
    m_mic = MicResolution{std::nullopt, true};
    publish({.activeMicLabel = QString::fromUtf16(CaptureTexts::phoneLabel),
             .micNotice = QString::fromUtf16(CaptureTexts::headsetGone),
             .micSilent = false});
}

QCoro::Task<void> CaptureController::stopFromBackground()
{
    auto stopping = _stopFromNotification();
    co_await std::move(stopping);
}

QCoro::Task<void> CaptureController::_stopFromNotification()
{
    const auto self = shared_from_this();
    if (!isRecording())
        co_return;
    m_backgrounded = true;
    auto announcing = ProcessingService::start();
    co_await std::move(announcing);
    auto stopping = stop();
    co_await std::move(stopping);
}

void CaptureController::_handleRecordingAction(const QString &action)
{
    if (action == QStringLiteral("pause"))
        runDetached(pause());
    else if (action == QStringLiteral("resume"))
        runDetached(resume());
    else if (action == QStringLiteral("stop"))
        runDetached(_stopFromNotification());
}

void CaptureController::_unfollowRecorder()
{
    m_recorderStateSubscription.cancel();
}

QCoro::Task<void> CaptureController::_resetRecorder()
{
    const auto self = shared_from_this();
    // A recorder that brought up a hands-free headset is never used again.
    if (!std::exchange(m_recreateRecorder, false))
        co_return;
    auto replaced = std::exchange(m_recorder, m_recorderFactory ? m_recorderFactory() : nullptr);
    if (!replaced)
        co_return;
    try {
        auto disposing = replaced->dispose();
        co_await std::move(disposing);
    } catch (...) {
    }
}

} // namespace orvane
