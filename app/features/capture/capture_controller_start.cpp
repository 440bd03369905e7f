// The start of a recording: the reset for a new capture, the microphone and its permission, the
// choice between the cloud and the device, the pinned models, the placeholder note with its source
// tee, and the recorder's stream, with every failure on that road.

#include "features/capture/capture_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/cloud_consent.h"
#include "core/app/event_log.h"
#include "core/app/mic_error.h"
#include "core/app/pro_cloud_controller.h"
#include "core/app/recording_service.h"
#include "core/app/taskbar_service.h"
#include "core/data/note_repository_provider.h"
#include "core/media/source_audio.h"
#include "core/media/source_tee.h"
#include "core/pipeline/model_providers.h"
#include "core/pipeline/model_service.h"
#include "features/capture/capture_account.h"
#include "features/notes/providers/notes_refresh.h"
#include "features/player/audio_player_controller.h"
#include "platform/async/completion.h"
#include "platform/errors/error_description.h"
#include "platform/text/trim.h"

namespace orvane {

using namespace std::chrono_literals;

namespace {

QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

// Deletes a placeholder whose capture was replaced while the note was being stored; nothing is
// left to report a failure to (the start-up prune catches what this misses).
QCoro::Task<void> deleteNoteQuietly(std::shared_ptr<NoteRepository> repository, QString noteId)
{
    try {
        auto deleting = repository->deleteNote(noteId);
        co_await std::move(deleting);
    } catch (...) {
    }
}

} // namespace

// Runs the start as a chain of awaits and compares the generation after the steps, so that a start
// overtaken by a newer one stops without publishing anything. Failures are held in an
// exception_ptr until that check has passed, which keeps an old start's error off the newer
// capture's screen.
QCoro::Task<void> CaptureController::begin(std::optional<QString> folderId, std::optional<QString> notebookId)
{
    const auto self = shared_from_this();
    if (!mounted())
        co_return;

    // A new capture: whatever an earlier one left running ends at its next generation check.
    m_notebookId = std::move(notebookId);
    m_folderId = std::move(folderId);
    m_backgrounded = false;
    // Raising the number is what ends earlier work: coroutines and callbacks hold the value they
    // started with and compare it before they act. It has to come before the first await.
    const qint64 generation = ++m_generation;
    _cancelCloud();
    // Forgetting the old note id keeps later updates away from the previous note; the kept title
    // and the re-processing flag go as well, so the shaping composes a new title.
    m_noteId.reset();
    m_lastRegenerate.reset();
    m_keptTitle.reset();
    m_modelLoad.reset();
    m_retranscribing = false;
    m_savingForLater = false;
    m_levels->reset();
    m_levelFramer = PcmFramer();
    m_bytesRecorded = 0;

    ref().notifier(audioPlayerControllerProvider).close();

    // A new state drops any earlier error, saved note or notice.
    const CaptureSettings startSettings = settings();
    // The settings were copied ahead of all awaits. The style, the live preview and the keeping of
    // audio therefore follow one moment, even when the user changes something during the start.
    CaptureState fresh;
    fresh.style = startSettings.defaultStyle;
    setState(std::move(fresh));

    bool granted = false;
    try {
        auto asking = m_recorder->hasPermission();
        granted = co_await std::move(asking);
    } catch (...) {
        // A permission request that throws is treated like a refusal.
        granted = false;
    }
    if (!current(generation))
        co_return;
    if (!granted) {
        publish({.stage = CaptureStage::error, .error = text(CaptureTexts::permissionNeeded)});
        co_return;
    }

    // _resolveMic and the stream's error handler return nothing and report through these two
    // flags, so both must be cleared before either can run.
    m_noMic = false;
    m_micFailed = false;
    auto resolving = _resolveMic();
    co_await std::move(resolving);
    if (!current(generation))
        co_return;
    if (m_noMic) {
        publish({.stage = CaptureStage::error,
                 .error = text(CaptureTexts::noMicrophone),
                 .errorTitle = text(CaptureTexts::noMicrophoneTitle)});
        co_return;
    }

    auto deciding = _useCloud();
    const bool cloud = co_await std::move(deciding);
    if (!current(generation))
        co_return;
    // Stored only after the check; an overtaken start would otherwise overwrite the choice of the
    // capture that replaced it.
    m_usesCloud = cloud;

    // Pin the models for this capture: a service replaced meanwhile (the settings changed) only
    // unloads once no capture holds it.
    _releaseModels();
    m_models = ref().read(modelServiceProvider);
    m_models->retain();
    // A local reference keeps the service alive across the await below, even if a newer capture
    // releases m_models in the meantime.
    const auto models = m_models;

    // Decides whether the audio is transcribed while it is recorded. A cloud capture needs the
    // preview setting and the speech model alone; one on the device needs all its models
    // downloaded. Otherwise the capture still records, with its chunks going to _onDiscardedChunk.
    bool live = false;
    if (cloud) {
        if (startSettings.streamingPreview) {
            auto checking = models->transcriptModelDownloaded();
            live = co_await std::move(checking);
        }
    } else {
        auto checking = models->modelsDownloaded();
        live = co_await std::move(checking);
    }
    if (!current(generation))
        co_return;
    m_liveOnDevice = live;

    m_keepSourceAudio = startSettings.keepSourceAudio;
    // The cloud needs the audio even when the user does not keep it: cloud without keeping writes
    // a file and marks it to be dropped afterwards, cloud with keeping writes one that stays, and
    // a device capture without keeping writes none.
    m_teeEnabled = cloud || m_keepSourceAudio;
    m_dropAudioAfterCloud = cloud && !m_keepSourceAudio;

    std::exception_ptr storeFailure;
    try {
        auto storing = _storePlaceholder(generation);
        co_await std::move(storing);
    } catch (...) {
        storeFailure = std::current_exception();
    }
    if (!current(generation))
        co_return;
    if (storeFailure) {
        _discardSourceAudio();
        // Not classified, since a failure to store the note says nothing about the microphone.
        _finishStartError(storeFailure, false);
        co_return;
    }

    auto reading = DeviceStats::read();
    m_startStats = co_await std::move(reading);
    if (!current(generation))
        co_return;
    // These first readings are the baseline for _buildStats, which subtracts the last battery
    // level from this one and raises the temperature from here.
    m_startBattery = m_startStats ? m_startStats->batteryLevel : std::nullopt;
    m_lastBattery = m_startBattery;
    m_maxBatteryTempC = m_startStats ? m_startStats->batteryTemperatureC : std::nullopt;
    m_ticks = 0;
    m_lastSpeechAt = 0ms;
    m_routeSwitched = false;
    m_recreateRecorder = false;

    // Not awaited: the model loads while the microphone opens, so a slow load does not delay the
    // recording.
    if (m_liveOnDevice)
        _startModelLoad();

    std::exception_ptr startFailure;
    try {
        const std::weak_ptr<CaptureController> weak = weak_from_this();
        // The handler is static and outlives this controller, hence the weak reference. It is set
        // before the service starts, so that an early action finds it.
        RecordingService::onAction = [weak](const QString &action) {
            if (const auto controller = weak.lock())
                controller->_handleRecordingAction(action);
        };
        m_actionHandlerInstalled = true;
        auto announcing = RecordingService::start();
        co_await std::move(announcing);
        // Checked inside the try block because an overtaken start must neither replace the
        // recorder's state subscription nor open the microphone.
        if (current(generation)) {
            m_userPaused = false;
            m_recorderStateSubscription.cancel();
            m_recorderStateSubscription = m_recorder->onStateChanged([weak](RecordState event) {
                if (const auto controller = weak.lock())
                    controller->_onRecorderState(event);
            });
            auto opening = _openMicStream(generation);
            co_await std::move(opening);
        }
    } catch (...) {
        startFailure = std::current_exception();
    }
    if (!current(generation))
        co_return;
    if (startFailure) {
        auto stopping = RecordingService::stop();
        _discardSourceAudio();
        // Classified here, because this step can fail on the microphone itself and a more exact
        // message may exist.
        _finishStartError(startFailure, true);
        co_return;
    }
    // The stream failed while it started: the stream-error path ends the capture.
    if (m_micFailed)
        co_return;

    CaptureStateChanges recording{.stage = CaptureStage::recording,
                                  .elapsed = 0ms,
                                  .activeNoteId = m_noteId,
                                  .micConnecting = false,
                                  .activeMicLabel = m_micLabel};
    // Set by _openMicStream when the chosen input would not open and the default one took over.
    if (m_mic.fellBack)
        recording.micNotice = _micFallbackNotice();
    publish(recording);
    // An interruption that arrived while starting keeps the clock stopped until it ends.
    if (!state().paused)
        _startTimer();

    auto marking = TaskbarService::setRecording(true);
    co_await std::move(marking);
}

// Each condition can only rule the cloud out, and the two that need no await come first, so a
// signed-out user is never taken as far as the consent. A false result means that the capture is
// processed on the device.
QCoro::Task<bool> CaptureController::_useCloud()
{
    const auto self = shared_from_this();
    if (!ref().read(accountSignedInProvider))
        co_return false;
    if (!settings().cloudProcessingEnabled)
        co_return false;
    auto consent = cloudConsented(ref());
    const bool consented = co_await std::move(consent);
    // The controller may have been unmounted during the wait, and the next step reads a provider
    // through ref().
    if (!consented || !mounted())
        co_return false;
    auto checking = ref().notifier(proCloudProvider).isActive();
    const bool onDeviceThisMonth = co_await std::move(checking);
    // The answer of isActive() is inverted: true keeps this capture on the device.
    co_return !onDeviceThisMonth;
}

void CaptureController::_startModelLoad()
{
    // The completion doubles as the guard against a second load within one capture; begin() resets
    // it, so the next capture can load again.
    if (m_modelLoad)
        return;
    auto models = m_models ? m_models : ref().read(modelServiceProvider);
    auto done = std::make_shared<Completion>();
    m_modelLoad = done;
    // Dropping the task does not stop it, as a QCoro coroutine runs at once and carries on after
    // its task object is gone. The generation is handed over so that the outcome can be matched to
    // this capture.
    auto loading = _runModelLoad(weak_from_this(), std::move(models), m_usesCloud, std::move(done), m_generation);
}

// Works without touching this: the controller is reached only through the weak pointer, so a long
// load does not keep it alive. The service and the completion are owned by the coroutine until the
// load is over.
QCoro::Task<void> CaptureController::_runModelLoad(std::weak_ptr<CaptureController> weak,
                                                   std::shared_ptr<ModelService> models, bool whisperOnly,
                                                   std::shared_ptr<Completion> done, qint64 generation)
{
    bool failed = false;
    try {
        // The cloud structures the note itself; the live preview needs only the speech model.
        if (whisperOnly) {
            auto loading = models->ensureWhisperLoaded();
            co_await std::move(loading);
        } else {
            auto loading = models->ensureLoaded();
            co_await std::move(loading);
        }
    } catch (...) {
        failed = true;
    }
    // A failed load turns the capture into one without transcription.
    if (const auto self = weak.lock(); failed && self && self->m_generation == generation)
        self->m_liveOnDevice = false;
    // Completed after a failure too, or whoever waits for the load would wait forever. It comes
    // after m_liveOnDevice is cleared, so a waiter already sees the outcome.
    done->complete();
}

// Leaves its result in m_mic, m_micConfig and m_micLabel, or sets m_noMic when the list of inputs
// is empty. A list that could not be read is a different case: the recording then goes ahead on
// the system's default input.
QCoro::Task<void> CaptureController::_resolveMic()
{
    const auto self = shared_from_this();
    const CaptureSettings chosen = settings();
    const auto recorder = m_recorder;
    QList<InputDevice> devices;
    bool listed = true;
    try {
        auto listing = recorder->listInputDevices();
        devices = co_await std::move(listing);
    } catch (...) {
        listed = false;
    }
    if (!listed) {
        m_mic = MicResolution();
        m_micConfig = _phoneMicConfig();
        // The stored name is still shown here, although no particular device is asked for.
        const QString stored = trimWs(chosen.micDeviceLabel.value_or(QString()));
        m_micLabel = stored.isEmpty() ? text(CaptureTexts::systemDefault) : stored;
        co_return;
    }
    if (devices.isEmpty()) {
        m_noMic = true;
        co_return;
    }
    // A stored input that is no longer there gives way to the first listed one, without a notice.
    InputDevice device = devices.front();
    if (chosen.micDeviceId) {
        for (const InputDevice &listedDevice : std::as_const(devices)) {
            if (listedDevice.id == *chosen.micDeviceId) {
                device = listedDevice;
                break;
            }
        }
    }
    m_mic = MicResolution{device, false};
    m_micConfig = _micConfigFor(m_mic);
    const QString label = trimWs(device.label);
    m_micLabel = label.isEmpty() ? text(CaptureTexts::systemDefault) : label;
}

// Creates the pending note that the recording fills later, and opens the audio file named after
// it. Exceptions, such as the one for a missing notebook, go to begin(), which shows them.
QCoro::Task<void> CaptureController::_storePlaceholder(qint64 generation)
{
    const auto self = shared_from_this();
    auto opening = ref().readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await std::move(opening);
    if (!current(generation))
        co_return;

    QString notebookId;
    if (m_notebookId) {
        notebookId = *m_notebookId;
    } else {
        auto listing = repository->getNotebooks();
        const QList<Notebook> notebooks = co_await std::move(listing);
        if (!current(generation))
            co_return;
        if (notebooks.isEmpty())
            throw CaptureException(QStringLiteral("There is no notebook to record into."));
        // Without a chosen notebook the first one listed takes the note.
        notebookId = notebooks.front().id;
    }

    NewNote placeholder;
    placeholder.title = text(CaptureTexts::recordingTitle);
    placeholder.blocks = {NoteBlock{QString(), NoteBlockType::paragraph, text(CaptureTexts::recordingBody), 0}};
    placeholder.notebookId = notebookId;
    placeholder.folderId = m_folderId;
    placeholder.style = state().style;
    placeholder.pending = true;
    auto creating = repository->createNote(std::move(placeholder));
    const QString noteId = co_await std::move(creating);
    // The capture was replaced while the note was being created. The new id must not reach
    // m_noteId, which belongs to the newer capture by now.
    if (!current(generation)) {
        // Nobody else knows this note: the capture that made it is gone.
        auto deleting = deleteNoteQuietly(repository, noteId);
        co_return;
    }
    m_noteId = noteId;
    m_ownsNote = true;
    refreshNotesRef(ref());
    // The sink needs the note's id, and it has to be open before the stream starts so that the
    // first chunk is written too.
    _setupSourceSink(noteId);
}

void CaptureController::_setupSourceSink(const QString &noteId)
{
    // Comes before the test of m_teeEnabled, so a sink left from an earlier capture goes even when
    // this one writes no file.
    _discardSourceAudio();
    if (!m_teeEnabled)
        return;
    // Tells apart two sinks opened within the same generation: a late failure of the first no
    // longer matches and is only logged.
    const quint64 serial = ++m_teeSerial;
    const qint64 generation = m_generation;
    const std::weak_ptr<CaptureController> weak = weak_from_this();
    auto onFailure = [weak, serial, generation](const QString &error) {
        EventLog::log(QStringLiteral("capture.tee-failed"), error);
        const auto self = weak.lock();
        if (!self || !self->current(generation) || self->m_teeSerial != serial || !self->m_teeSink)
            return;
        // A failed file does not end the capture here; the user just gets a notice, and only while
        // the recording is still on.
        if (self->state().stage == CaptureStage::recording)
            self->publish({.micNotice = text(CaptureTexts::storageProblem)});
    };
    m_teePath = pendingSourcePath(noteId);
    m_teeSink = SourceTee::open(noteId, std::move(onFailure));
}

// Makes at most two attempts, the chosen input and then the system's default. A failure of the
// second is thrown on to begin().
QCoro::Task<void> CaptureController::_openMicStream(qint64 generation)
{
    const auto self = shared_from_this();
    // A hands-free headset is connected by the recorder; that recorder is never used again.
    if (m_mic.device && m_mic.device->type == InputDeviceType::bluetoothSco) {
        m_recreateRecorder = true;
        publish({.micConnecting = true});
    }
    // Kept for later because C++ does not allow co_await inside a catch block, and the second
    // attempt has to await.
    std::exception_ptr failure;
    try {
        auto starting = _startStream(generation);
        co_await std::move(starting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // No particular device was asked for, so the default input has already been tried and a second
    // attempt would only repeat it.
    if (!m_mic.device)
        std::rethrow_exception(failure);
    if (!current(generation))
        co_return;
    // The chosen input would not open: one more try with the system's default input. The label
    // stays the chosen input's; the notice tells the user.
    m_mic = MicResolution{std::nullopt, true};
    // Marks the fallback together with m_mic above: the plain configuration names no device, and
    // fellBack makes begin() add the notice.
    m_micConfig = _phoneMicConfig();
    publish({.micConnecting = false});
    auto retrying = _startStream(generation);
    co_await std::move(retrying);
}

QCoro::Task<void> CaptureController::_startStream(qint64 generation)
{
    const auto self = shared_from_this();
    // Fixed when the stream starts: the handler below keeps its own copy, so a change of
    // m_liveOnDevice does not switch the route of the chunks.
    const bool live = m_liveOnDevice;
    // Must be ready before the stream opens, since the first chunk may arrive before startStream
    // returns.
    if (live)
        _setupPipeline();
    const std::weak_ptr<CaptureController> weak = weak_from_this();
    PcmHandlers handlers;
    handlers.onData = [weak, generation, live](const QByteArray &pcm) {
        const auto controller = weak.lock();
        if (!controller || !controller->current(generation))
            return;
        if (live)
            controller->_onAudioChunk(pcm);
        else
            controller->_onDiscardedChunk(pcm);
    };
    // The generation is passed on instead of being tested here; _onMicStreamError does that along
    // with its other conditions.
    handlers.onError = [weak, generation](std::exception_ptr error) {
        if (const auto controller = weak.lock())
            controller->_onMicStreamError(std::move(error), generation);
    };
    const auto recorder = m_recorder;
    auto starting = recorder->startStream(m_micConfig, std::move(handlers));
    Subscription subscription = co_await std::move(starting);
    if (!current(generation)) {
        // The capture was cancelled or replaced while the microphone opened. Unless a newer
        // capture has started its own stream since, nobody records now: let the microphone go.
        subscription.cancel();
        // Say start 3 returns late. If capture 4 already streams, m_streamGeneration is 4 and the
        // recorder is left alone; if it is still 2, nobody else has opened the microphone and
        // start 3 stops it. Noting 3 keeps a still older start from stopping it once more.
        if (m_streamGeneration < generation) {
            m_streamGeneration = generation;
            // The recorder is a parameter, not a capture: parameters are copied into the coroutine
            // frame, while captures would vanish with the temporary lambda at the first
            // suspension.
            auto stopping = [](std::shared_ptr<Recorder> recorder) -> QCoro::Task<void> {
                try {
                    auto stop = recorder->stop();
                    co_await std::move(stop);
                } catch (...) {
                }
            }(recorder);
        }
        co_return;
    }
    m_streamGeneration = generation;
    m_micSubscription = std::move(subscription);
}

// Only the recognition is left out on this route: the bytes are still counted, written to the file
// and measured for the level display. Chunks that arrive during the user's pause are dropped
// first, so the pause adds nothing to the audio length in the statistics.
void CaptureController::_onDiscardedChunk(const QByteArray &pcm)
{
    if (m_userPaused)
        return;
    m_bytesRecorded += pcm.size();
    if (m_teeSink)
        m_teeSink->append(pcm);
    // A chunk need not line up with the frames; it may complete none or several, and each complete
    // one gives one level.
    const QList<QByteArray> frames = m_levelFramer.addChunk(pcm);
    for (const QByteArray &frame : frames)
        m_levels->add(frameRms(frame));
}

void CaptureController::_onMicStreamError(std::exception_ptr error, qint64 generation)
{
    // Once audio flowed, a failing stream does not end the capture here: what was recorded is
    // processed when the user stops.
    if (!current(generation) || m_micFailed || m_bytesRecorded >= 1)
        return;
    const CaptureStage stage = state().stage;
    if (stage != CaptureStage::preparing && stage != CaptureStage::recording)
        return;
    // Set before the coroutine below starts, because that one runs at once up to its first
    // suspension. It also turns away a second error and tells begin() not to announce a recording.
    m_micFailed = true;
    auto ending = _endAfterStreamError(std::move(error), generation);
}

// Cancels first and reports afterwards, so the error is the last state the user is shown. A
// capture begun during the cancelling changes the generation, and the old error is then dropped.
QCoro::Task<void> CaptureController::_endAfterStreamError(std::exception_ptr error, qint64 generation)
{
    const auto self = shared_from_this();
    auto cancelling = cancel();
    co_await std::move(cancelling);
    if (current(generation))
        _finishStartError(error, true);
}

// Rethrows the stored exception to get at its type. A failure the classifier recognises brings its
// own message and title; anything else, including exceptions not derived from std::exception, gets
// the general text with the error on a second line.
void CaptureController::_finishStartError(std::exception_ptr error, bool classify)
{
    std::optional<MicStartFailure> failure;
    if (classify) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            failure = classifyMicStartFailure(e);
        } catch (...) {
        }
    }
    if (failure)
        _finishError(failure->message, failure->title);
    else
        _finishError(text(CaptureTexts::couldNotStart) + u'\n' + errorMessage(error));
}

// Names the input by the stored preference, not by the device's label: the wired preference gives
// "Your wired headset wasn’t available."
QString CaptureController::_micFallbackNotice()
{
    QString name;
    switch (settings().micPreference) {
    case MicPreference::phone:
        name = QStringLiteral("Phone microphone");
        break;
    case MicPreference::bluetooth:
        name = QStringLiteral("Bluetooth");
        break;
    case MicPreference::wired:
        name = QStringLiteral("Wired headset");
        break;
    case MicPreference::usb:
        name = QStringLiteral("USB microphone");
        break;
    }
    return QStringLiteral("Your ") + name.toLower()
           + QStringLiteral(" wasn\u2019t available. Defaulting to the phone mic for this recording.");
}

RecordConfig CaptureController::_phoneMicConfig()
{
    // 16-bit mono PCM at 16 kHz, no gain control, echo cancellation or noise suppression; the
    // recorder pauses itself while another application takes the microphone.
    RecordConfig config;
    // Rate and channel count feed into kPcmBytesPerSecond: 16,000 samples of 2 bytes on one
    // channel make its 32,000. Changing them here alone would falsify the audio length in the
    // statistics.
    config.sampleRate = 16000;
    config.numChannels = 1;
    config.bitRate = 128000;
    config.autoGain = false;
    config.echoCancel = false;
    config.noiseSuppress = false;
    config.interruption = AudioInterruptionMode::pauseResume;
    return config;
}

RecordConfig CaptureController::_micConfigFor(const MicResolution &mic)
{
    RecordConfig config = _phoneMicConfig();
    config.device = mic.device;
    // True only for a hands-free headset, whose connection the recorder has to set up itself;
    // without a device it is false.
    config.manageBluetooth = mic.device && mic.device->type == InputDeviceType::bluetoothSco;
    return config;
}

} // namespace orvane
