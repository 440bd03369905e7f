/*
 * Builds, tears down and guards the state of the capture controller. The first build takes a
 * recorder from the factory and registers the teardown, which runs when the provider is disposed.
 * Asynchronous steps elsewhere call current() after a wait and publish() to change the state, and
 * both check mounted() first.
 */
#include "features/capture/capture_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/recording_service.h"
#include "core/media/source_tee.h"
#include "core/pipeline/model_service.h"
#include "platform/async/completion.h"
#include "platform/audio/recorder_provider.h"

namespace orvane {

CaptureController::CaptureController()
    : m_levels(std::make_shared<CaptureLevels>())
    , m_micConfig(_phoneMicConfig())
    , m_micLabel(QString::fromUtf16(CaptureTexts::phoneLabel))
{
}

// Defined here because unique_ptr needs the complete SourceTee, which the header only
// forward-declares.
CaptureController::~CaptureController() = default;

CaptureState CaptureController::build(Ref &ref)
{
    // A rebuild keeps the existing recorder; only after _cleanup has emptied the member is a new
    // one made.
    if (!m_recorder) {
        m_recorderFactory = ref.read(recorderFactoryProvider);
        m_recorder = m_recorderFactory();
    }
    // A weak pointer, so that the dispose callback does not keep the controller alive.
    const std::weak_ptr<CaptureController> weak = weak_from_this();
    ref.onDispose([weak] {
        if (const auto self = weak.lock())
            self->_cleanup();
    });
    return CaptureState();
}

void CaptureController::_cleanup()
{
    _cancelCloud();
    m_clockTimer.cancel();
    m_revealTimer.cancel();
    m_micSubscription.cancel();
    m_recorderStateSubscription.cancel();
    // The tee stays on disk: an unfinished recording is salvaged at the next start.
    m_teePath.reset();
    if (auto tee = std::move(m_teeSink))
        tee->close();
    if (auto recorder = std::exchange(m_recorder, nullptr)) {
        // The recorder is a parameter, not a capture, so the coroutine's own frame keeps it alive
        // after _cleanup returns.
        auto disposing = [](std::shared_ptr<Recorder> recorder) -> QCoro::Task<void> {
            try {
                auto disposal = recorder->dispose();
                co_await std::move(disposal);
            } catch (...) {
                // The process is ending or the capture is gone; nothing is left to tell.
            }
        }(std::move(recorder));
    }
    // Clears the hook only if this controller installed it.
    if (std::exchange(m_actionHandlerInstalled, false))
        RecordingService::onAction = nullptr;
}

bool CaptureController::current(qint64 generation) const
{
    // Work started under generation 4 gets false once m_generation is 5.
    return mounted() && generation == m_generation;
}

void CaptureController::publish(const CaptureStateChanges &changes)
{
    if (mounted())
        setState(state().copyWith(changes));
}

CaptureSettings CaptureController::settings()
{
    return ref().read(captureSettingsProvider);
}

bool CaptureController::isRecording() const
{
    return mounted() && state().stage == CaptureStage::recording;
}

bool CaptureController::isProcessing() const
{
    return mounted() && stageIsProcessing(state().stage);
}

void CaptureController::markBackgrounded()
{
    m_backgrounded = true;
}

void CaptureController::clearBackgrounded()
{
    m_backgrounded = false;
}

CaptureState CaptureController::setStyle(NoteStyle style)
{
    publish({.style = style});
    // After disposal the state is not read; a default one is returned.
    return mounted() ? state() : CaptureState();
}

} // namespace orvane
