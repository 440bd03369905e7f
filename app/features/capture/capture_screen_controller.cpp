/*
 * Drives one capture screen from its first frame to its teardown: it joins a running capture or
 * starts one, and turns the user's actions into calls on the shared capture controller. A
 * published state goes to follow() for display, then to _react() for dialogs and hints, and, once
 * a note is saved, to complete(). start() must come before the actions, because it sets the
 * container and the controller they use. The coroutines can outlive the screen, so they hold a
 * QPointer to it and check that after a wait before they use the screen again.
 */
#include "features/capture/capture_screen_controller.h"

#include "core/app/asr_gpu_flags.h"
#include "core/app/asr_gpu_service.h"
#include "core/app/capture_settings_provider.h"
#include "core/app/cloud_consent.h"
#include "core/app/model_download_controller.h"
#include "core/app/pro_cloud_controller.h"
#include "core/app/processing_service.h"
#include "core/pipeline/model_providers.h"
#include "core/pipeline/model_service.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_account.h"
#include "features/capture/capture_providers.h"
#include "features/capture/leave_hint_controller.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/state/qml_provider_scope.h"
#include "router/app_router.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>

namespace orvane {

namespace {

/// Starts `task` and lets it run on by itself; long work started from the screen is followed
/// through the published state, never awaited by the view.
void launch(QCoro::Task<void> task)
{
    // A QCoro task starts at once, and dropping its handle detaches the coroutine rather than
    // cancelling it. The body has therefore already run up to its first real wait when this
    // returns.
    [[maybe_unused]] auto running = std::move(task);
}

} // namespace

CaptureScreenController::CaptureScreenController(QObject *parent)
    : QObject(parent)
{
}

CaptureScreenController::~CaptureScreenController()
{
    // m_shown is set in start() and cleared here, so a screen that was never started has nothing
    // to undo.
    if (!m_shown)
        return;
    m_shown = false;
    // Cancelled before the rest of the teardown, so that a state published by it cannot call back
    // into a half-destroyed screen.
    m_stateSubscription.cancel();
    // The write is queued on an object other than this one, and the lambda holds the notifier
    // instead of the screen, so it can still run after the destructor has finished.
    if (CaptureScreenActiveController *active = m_activeCtrl)
        later([active] { active->setState(false); });
    if (m_keptScreenOn)
        launch(ProcessingService::keepScreenOn(false));
    // A capture that neither records nor processes has nobody left to show it: its note stays in
    // the store, the rest is stopped.
    if (m_controller && m_controller->mounted() && !m_controller->isRecording() && !m_controller->isProcessing()) {
        launch(m_controller->cancel());
        if (m_params.inPane) {
            if (CaptureInPaneController *pane = m_paneCtrl)
                later([pane] { pane->clear(); });
        }
    }
}

// Equal arguments are ignored and emit nothing. Once start() has set the container, a new map is
// still stored and announced, but m_params keeps its earlier values.
void CaptureScreenController::setArguments(const QVariantMap &arguments)
{
    if (m_arguments == arguments)
        return;
    m_arguments = arguments;
    // The parameters are fixed for the life of the screen.
    if (!m_container)
        m_params = CaptureScreenParams::fromArguments(arguments);
    Q_EMIT argumentsChanged();
}

// QML calls this after the initial properties are set, so m_params already reflects the arguments
// when start() reads it. Without an engine nothing starts here, and start() has to be called with
// a container directly.
void CaptureScreenController::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this)) {
        m_laterContext = engine;
        start(QmlProviderScope::of(*engine));
    }
}

void CaptureScreenController::start(ProviderContainer &container)
{
    // A second start would subscribe and connect twice, so the first container stays for good.
    if (m_container)
        return;
    m_container = &container;
    // Only a direct call to start() gets here without a context; componentComplete() has already
    // set the engine.
    if (!m_laterContext)
        m_laterContext = QCoreApplication::instance();
    m_shown = true;
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &CaptureScreenController::onApplicationStateChanged);
    // Held for the teardown, when the screen can no longer look them up.
    m_controller = container.notifier(captureControllerProvider).shared_from_this();
    m_activeCtrl = &container.notifier(captureScreenActiveProvider);
    m_paneCtrl = &container.notifier(captureInPaneProvider);
    m_stateSubscription = container.listen(captureControllerProvider, [this](const CaptureState &state) {
        follow(state);
        // A state that opened a refusal dialog is not also examined as a finished capture.
        if (_react(state))
            return;
        // The done stage may be published more than once; m_completed lets only the first one
        // navigate to the note.
        if (m_shown && !m_completed && state.stage == CaptureStage::done && state.savedNoteId)
            complete(*state.savedNoteId);
    });
    // Fills the view from the current state right away, since a capture may already be running
    // when the screen opens.
    follow(m_controller->state());
    if (!m_params.inPane) {
        if (const auto router = std::dynamic_pointer_cast<AppRouter>(container.read(routerProvider))) {
            // The router keeps this closure and may call it after the screen has gone, hence the
            // QPointer instead of a captured this.
            const QPointer<CaptureScreenController> self(this);
            router->setCanLeave(router->currentPageKey(), [self] { return canLeave(self); });
        }
    }
    // Queued, so the provider write and the start of the capture happen in a later pass of the
    // event loop and not while the component is still being completed.
    QMetaObject::invokeMethod(this, &CaptureScreenController::firstFrame, Qt::QueuedConnection);
}

void CaptureScreenController::firstFrame()
{
    if (!m_shown)
        return;
    m_activeCtrl->setState(true);
    _attachOrStart();
}

// The settings are read again on each call, so a changed setting reaches the view with the next
// published state.
void CaptureScreenController::follow(const CaptureState &state)
{
    const CaptureSettings settings = m_container->read(captureSettingsProvider);
    m_stage.update({.state = state,
                    .usesCloud = m_controller->usesCloud(),
                    .createdNote = m_controller->ownsNote(),
                    .retranscribing = m_controller->retranscribing(),
                    .importing = m_params.importing(),
                    .streamingPreview = settings.streamingPreview,
                    .detectSpeakers = settings.detectSpeakers,
                    .cloudAsrMode = settings.cloudAsrMode},
                   m_controller->levels());
}

// Tells the router whether it may leave by itself. Outside the done and error stages the answer is
// no, and back() takes over: it does what the stage requires and then closes the screen through
// _leave(). A screen that has gone or is no longer shown does not block the router.
QCoro::Task<bool> CaptureScreenController::canLeave(QPointer<CaptureScreenController> screen)
{
    if (!screen || !screen->m_shown)
        co_return true;
    // The error view has no guard of its own; in every other stage back leaves through _onBack.
    const CaptureStage stage = screen->m_controller->state().stage;
    if (stage == CaptureStage::done || stage == CaptureStage::error)
        co_return true;
    screen->back();
    co_return false;
}

// Chooses between joining a capture and starting one. When the shared controller is already
// recording or processing, nothing is started, and the subscription made in start() is enough to
// follow it.
void CaptureScreenController::_attachOrStart()
{
    const CaptureStage stage = m_controller->state().stage;
    if (stage == CaptureStage::recording || stageIsProcessing(stage)) {
        // The user watches again: no desktop notification at the end, nothing in the background.
        if (stageIsProcessing(stage))
            backgrounded(false);
        return;
    }
    // A request to reopen found no capture under way, so the screen closes instead of beginning a
    // new recording.
    if (m_params.reopen) {
        _leave();
        return;
    }
    launch(_start());
}

QCoro::Task<void> CaptureScreenController::_start()
{
    const QPointer<CaptureScreenController> self(this);
    // The cloud questions come before the capture, so that an answer given now is already stored
    // when the controller starts its work.
    auto checking = _ensureCloudReady();
    co_await std::move(checking);
    if (!self || !self->m_shown)
        co_return;
    const NewNoteTarget target = m_params.target;
    const std::shared_ptr<CaptureController> controller = m_controller;
    // The order matters when several fields are set: a note to regenerate wins over a file to
    // import, and with neither a live recording begins. A regeneration without a style uses the
    // outline.
    if (target.regenerateNoteId) {
        launch(controller->regenerate(*target.regenerateNoteId, target.recordHistory,
                                      target.style.value_or(NoteStyle::outline), target.summaryOnly));
    } else if (target.sourcePath) {
        launch(controller->importAudio(*target.sourcePath, target.importNoteId, target.notebookId, target.folderId,
                                       target.forceLocal, target.isVideo));
    } else {
        launch(controller->begin(target.folderId, target.notebookId));
    }
}

// Handles two cases for a signed-in account. With cloud processing on, it asks for consent if none
// is stored; with it off, it makes a one-time offer. It returns no result, because the outcome
// lies in the stored consent and settings.
QCoro::Task<void> CaptureScreenController::_ensureCloudReady()
{
    const QPointer<CaptureScreenController> self(this);
    // Taken before the first wait, because m_container can no longer be reached through this once
    // the screen is destroyed.
    ProviderContainer &container = *m_container;
    // Cloud processing is considered only for a signed-in account: nobody is asked otherwise.
    if (!container.read(accountSignedInProvider))
        co_return;
    if (container.read(captureSettingsProvider).cloudProcessingEnabled) {
        auto reading = cloudConsented(container);
        const bool consented = co_await std::move(reading);
        if (consented || !self || !self->m_shown)
            co_return;
        // Without consent the controller processes on the device; the answer is not needed here.
        auto asking = ensureCloudConsent(container, this);
        co_await std::move(asking);
        co_return;
    }
    // Regenerating an existing note does not bring up the offer and does not use it up either, so
    // it can still appear with a later capture.
    if (m_params.regenerating())
        co_return;
    auto reading = cloudOfferShown(container);
    const bool offered = co_await std::move(reading);
    if (offered)
        co_return;
    // Marked before it shows, so that it shows at most once whatever happens next.
    auto marking = setCloudOfferShown(container);
    co_await std::move(marking);
    if (!self || !self->m_shown)
        co_return;
    auto offering = offerCloudProcessing(container, this);
    const bool accepted = co_await std::move(offering);
    // An accepted offer is stored even if the screen closed meanwhile, which is why only the other
    // branch checks self. Consent is written before the setting is switched on, so this path does
    // not turn cloud processing on while the consent is still being stored.
    if (accepted) {
        auto consenting = setCloudConsented(container);
        co_await std::move(consenting);
        container.notifier(captureSettingsProvider).controller().setCloudProcessingEnabled(true);
    } else if (self && self->m_shown) {
        showOrvaneToast(QStringLiteral("You can turn on cloud processing anytime in Settings."));
    }
}

void CaptureScreenController::back()
{
    launch(_onBack());
}

// The stage decides what leaving means: processing goes on in the background, a capture still
// preparing is discarded, and in other stages the screen simply closes.
QCoro::Task<void> CaptureScreenController::_onBack()
{
    const QPointer<CaptureScreenController> self(this);
    const CaptureStage stage = m_controller->state().stage;
    // A recording goes on after the screen has gone; the mini bar shows it.
    if (stageIsProcessing(stage)) {
        backgrounded(true);
    } else if (stage == CaptureStage::preparing) {
        // A capture that never began recording is abandoned with its placeholder note.
        const std::shared_ptr<CaptureController> controller = m_controller;
        // The local shared_ptr keeps the controller alive during the wait, even if the screen and
        // its own reference are destroyed.
        auto discarding = controller->discard();
        co_await std::move(discarding);
        if (!self)
            co_return;
    }
    _leave();
}

void CaptureScreenController::leave()
{
    _leave();
}

// Marks the screen as gone first, so readers of that flag no longer count on it, and then closes
// it. A pane closes by clearing its request; a full-window screen pops its page, or stays where it
// is when the router has nothing to pop to.
void CaptureScreenController::_leave()
{
    m_activeCtrl->setState(false);
    if (m_params.inPane) {
        m_paneCtrl->clear();
        return;
    }
    if (!m_shown)
        return;
    const std::shared_ptr<Router> router = m_container->read(routerProvider);
    if (router->canPop())
        router->pop();
}

// Goes through _start() again, so the consent check is repeated and the same target is used as the
// first time.
void CaptureScreenController::tryAgain()
{
    m_transcriptState.reset();
    launch(_start());
}

void CaptureScreenController::togglePause()
{
    if (m_controller->state().paused)
        launch(m_controller->resume());
    else
        launch(m_controller->pause());
}

void CaptureScreenController::stopRecording()
{
    launch(m_controller->stop());
}

void CaptureScreenController::chooseStyle(int index)
{
    // Any index other than 1 selects the outline, so an unexpected value falls back to it.
    m_controller->setStyle(index == 1 ? NoteStyle::prose : NoteStyle::outline);
}

void CaptureScreenController::saveForLater()
{
    launch(m_controller->deferProcessing());
}

void CaptureScreenController::confirmDiscardRecording()
{
    launch(_confirmDiscardRecording());
}

QCoro::Task<void> CaptureScreenController::_confirmDiscardRecording()
{
    const QPointer<CaptureScreenController> self(this);
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    auto asking = prompts->confirm({.message = QStringLiteral("This recording will be deleted without saving it."),
                                    .confirmLabel = QStringLiteral("Discard"),
                                    .title = QStringLiteral("Discard recording?"),
                                    .cancelLabel = QStringLiteral("Keep recording")});
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty optional is also unequal to true, so a dialog that closes without an answer keeps
    // the recording, just as the cancel button does.
    if (answer != true || !self || !self->m_shown)
        co_return;
    const std::shared_ptr<CaptureController> controller = m_controller;
    auto discarding = controller->discard();
    // The screen closes only after the discard has finished, so the teardown does not overlap with
    // it.
    co_await std::move(discarding);
    if (self)
        self->_leave();
}

void CaptureScreenController::discardCapture()
{
    launch(_onDiscard());
}

QCoro::Task<void> CaptureScreenController::_onDiscard()
{
    const QPointer<CaptureScreenController> self(this);
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    // Cancelling a re-transcription keeps the note as it was stored, so it is no destructive act.
    const ConfirmPrompt prompt =
        m_controller->retranscribing()
            ? ConfirmPrompt{.message = QStringLiteral("Re-transcribing can be safely canceled. Your original "
                                                      "transcript and note are still saved."),
                            .confirmLabel = QStringLiteral("Stop"),
                            .title = QStringLiteral("Cancel re-transcription?"),
                            .cancelLabel = QStringLiteral("Keep transcribing"),
                            .destructive = false}
            : ConfirmPrompt{.message = QStringLiteral("Stop processing and discard this capture? This can\u2019t "
                                                      "be undone."),
                            .confirmLabel = QStringLiteral("Discard"),
                            .title = QStringLiteral("Discard note?"),
                            .cancelLabel = QStringLiteral("Cancel")};
    // Both prompts lead to the same discard() call below. Only the wording and the destructive
    // flag depend on whether this is a re-transcription.
    auto asking = prompts->confirm(prompt);
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != true || !self || !self->m_shown)
        co_return;
    const std::shared_ptr<CaptureController> controller = m_controller;
    auto discarding = controller->discard();
    co_await std::move(discarding);
    if (self)
        self->_leave();
}

// Ends the screen by showing the saved note where the layout has room for it: in the reading pane
// for an in-pane capture or an expanded window, otherwise on a page of its own.
void CaptureScreenController::complete(const QString &noteId)
{
    // Set before anything else, so that a state published during the steps below cannot start a
    // second completion.
    m_completed = true;
    ProviderContainer &container = *m_container;
    refreshNotesContainer(container);
    // The note is selected before the pane switches to reading, so the pane does not open on the
    // previous selection.
    const auto showInPane = [&] {
        container.notifier(selectedNoteProvider).setState(noteId);
        container.notifier(paneModeProvider).setState(PaneMode::read);
    };
    if (m_params.inPane) {
        m_paneCtrl->clear();
        showInPane();
        return;
    }
    const std::shared_ptr<Router> router = container.read(routerProvider);
    // In an expanded window the pane already shows the note, so the capture page is only popped
    // and no note page is pushed.
    if (isExpanded(container)) {
        showInPane();
        if (router->canPop())
            router->pop();
        return;
    }
    // A regeneration returns to the note that asked for it; a new note takes the capture's place,
    // so that back from the note does not return to the capture.
    if (m_params.regenerating() && router->canPop())
        router->pop();
    else
        router->replace(QStringLiteral("/note/") + noteId);
}

void CaptureScreenController::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (!m_shown || !m_controller->isProcessing())
        return;
    // Every application state except active counts as background, so on the desktop a window that
    // merely loses focus does too. Coming back to the active state undoes it.
    backgrounded(state != Qt::ApplicationActive);
}

// Keeps the controller's mark and the processing service in step: both are switched on together or
// off together. The service call is not awaited, so the mark is already in place while it runs.
void CaptureScreenController::backgrounded(bool background)
{
    if (background) {
        m_controller->markBackgrounded();
        launch(ProcessingService::start());
    } else {
        m_controller->clearBackgrounded();
        launch(ProcessingService::stop());
    }
}

void CaptureScreenController::setKeepScreenOn(bool on)
{
    // m_keptScreenOn holds the last request, so a long run of states with the same answer makes
    // one call. The destructor reads it to know whether a request is still to be released.
    if (m_keptScreenOn == on)
        return;
    m_keptScreenOn = on;
    launch(ProcessingService::keepScreenOn(on));
}

// Returns true only when it opened a refusal dialog, and opens at most one for each state, in the
// order of the checks. The two hints further down do not count, so a state that triggers one is
// still examined for completion.
bool CaptureScreenController::_react(const CaptureState &state)
{
    _updateKeepScreenOn(state.stage);
    // Each flag is set before its dialog opens, so states published while it is open do not open
    // it again.
    if (state.capReached && !m_capHandled) {
        m_capHandled = true;
        launch(_handleCapReached());
        return true;
    }
    if (state.cloudBusy && !m_busyHandled) {
        m_busyHandled = true;
        launch(_handleCloudBusy(state.cloudBusyGlobal));
        return true;
    }
    if (state.importTooLong && !m_tooLongHandled) {
        m_tooLongHandled = true;
        launch(_handleImportTooLong());
        return true;
    }
    if (state.importTooLarge && !m_tooLargeHandled) {
        m_tooLargeHandled = true;
        launch(_handleImportTooLarge());
        return true;
    }
    // Extracting and encoding are short and come first; the hint waits for the real work.
    if (!m_leaveHintConsidered && stageIsProcessing(state.stage) && state.stage != CaptureStage::extracting
        && state.stage != CaptureStage::encoding) {
        // Set whether or not the hint ends up on screen, so the stored mark is looked up once per
        // screen and not at each state.
        m_leaveHintConsidered = true;
        launch(_maybeShowLeaveHint());
    }
    // The hint concerns speech recognition on this device, so it is considered only when local
    // transcription actually begins.
    if (!m_gpuHintConsidered && !m_controller->usesCloud() && state.stage == CaptureStage::transcribing) {
        m_gpuHintConsidered = true;
        launch(_maybeShowAsrGpuHint());
    }
    return false;
}

void CaptureScreenController::_updateKeepScreenOn(CaptureStage stage)
{
    // The setting is read now: a change takes effect at the capture's next change.
    const bool wanted = stageIsProcessing(stage) && !m_controller->usesCloud()
                        && m_container->read(captureSettingsProvider).keepScreenOnWhileProcessing;
    // Outside the processing stages this passes false, which releases the request without a
    // separate step at the end of a capture.
    setKeepScreenOn(wanted);
}

// Returns a reference so that _handleRefusal() can clear the flag of the kind it was given. The
// last kind leaves the switch and shares the final return, which gives the function a result on
// every path.
bool &CaptureScreenController::handledFlag(Refusal kind)
{
    switch (kind) {
    case Refusal::capReached:
        return m_capHandled;
    case Refusal::cloudBusy:
        return m_busyHandled;
    case Refusal::importTooLong:
        return m_tooLongHandled;
    case Refusal::importTooLarge:
        break;
    }
    return m_tooLargeHandled;
}

// This and the other three handlers only supply the texts and return the task of _handleRefusal().
// The dialog is passed by value, so its strings live in that coroutine while it waits for the
// answer.
QCoro::Task<void> CaptureScreenController::_handleCapReached()
{
    return _handleRefusal(
        Refusal::capReached,
        {.title = QStringLiteral("Monthly cloud limit reached"),
         .messageWithModels = QStringLiteral("You\u2019ve used this month\u2019s cloud processing allowance. Process "
                                             "notes on this device until your limit resets?"),
         .messageWithoutModels = QStringLiteral("You\u2019ve used this month\u2019s cloud processing allowance. "
                                                "Download the on-device AI models to keep creating notes until your "
                                                "limit resets?"),
         .cancelLabel = QStringLiteral("Not now"),
         .downloadToast = QStringLiteral("Downloading the on-device models \u2014 your recording is saved.")});
}

QCoro::Task<void> CaptureScreenController::_handleCloudBusy(bool global)
{
    // Tells a service at capacity from another note of the same user. The sentence ends without a
    // space because both continuations below begin with one.
    const QString first = global ? QStringLiteral("Cloud processing is at capacity right now. Try again in a few "
                                                  "minutes.")
                                 : QStringLiteral("Orvane processes one note at a time per user in the cloud, and "
                                                  "another note of yours is still being processed.");
    return _handleRefusal(
        Refusal::cloudBusy,
        {.title = QStringLiteral("Cloud processing is busy"),
         .messageWithModels =
             first + QStringLiteral(" Your recording is saved. Would you like to process this note on this device "
                                    "instead?"),
         .messageWithoutModels = first + QStringLiteral(" Your recording is saved. Would you like to download the "
                                                        "on-device AI models to process it here instead?"),
         .cancelLabel = QStringLiteral("Not now"),
         .downloadToast = QStringLiteral("Downloading the on-device models \u2014 your recording is saved.")});
}

QCoro::Task<void> CaptureScreenController::_handleImportTooLong()
{
    return _handleRefusal(
        Refusal::importTooLong,
        {.title = QStringLiteral("Recording is over 6 hours"),
         .messageWithModels = QStringLiteral("Cloud processing handles up to 6 hours per note. Process this recording "
                                             "on this device instead, or split it into shorter files and import "
                                             "each."),
         .messageWithoutModels = QStringLiteral("Cloud processing handles up to 6 hours per note. Download the "
                                                "on-device AI models to process it here, or split it into shorter "
                                                "files and import each."),
         .cancelLabel = QStringLiteral("Cancel"),
         .downloadToast = QStringLiteral("Downloading the on-device models \u2014 your import is saved.")});
}

QCoro::Task<void> CaptureScreenController::_handleImportTooLarge()
{
    return _handleRefusal(
        Refusal::importTooLarge,
        {.title = QStringLiteral("Too large for cloud processing"),
         .messageWithModels = QStringLiteral("This video\u2019s audio is over the 128 MB limit for cloud processing. "
                                             "Process it on this device instead?"),
         .messageWithoutModels = QStringLiteral("This video\u2019s audio is over the 128 MB limit for cloud "
                                                "processing. Download the on-device AI models to process it here."),
         .cancelLabel = QStringLiteral("Cancel"),
         .downloadToast = QStringLiteral("Downloading the on-device models \u2014 your import is saved.")});
}

// The common path of the four refusals: check for local models, ask, then either process here or
// download the models. The screen stays open only when processing restarts, since it then follows
// the new run; declining and downloading both close it.
QCoro::Task<void> CaptureScreenController::_handleRefusal(Refusal kind, RefusalDialog dialog)
{
    const QPointer<CaptureScreenController> self(this);
    ProviderContainer &container = *m_container;
    bool models = false;
    // An exception must not end the coroutine here, or the user would see no dialog at all for the
    // refused capture.
    try {
        const std::shared_ptr<ModelService> service = container.read(modelServiceProvider);
        auto checking = service->modelsDownloaded();
        models = co_await std::move(checking);
    } catch (...) {
        // Models that cannot be checked are offered for download.
        models = false;
    }
    if (!self || !self->m_shown)
        co_return;

    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm({.message = models ? dialog.messageWithModels : dialog.messageWithoutModels,
                                    .confirmLabel = models ? QStringLiteral("Process on device")
                                                           : QStringLiteral("Download models"),
                                    .title = dialog.title,
                                    .cancelLabel = dialog.cancelLabel,
                                    .destructive = false});
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self || !self->m_shown)
        co_return;
    // The capture stays in its error stage; its note stays pending with the recording.
    if (answer != true) {
        _leave();
        co_return;
    }
    // Only the monthly limit affects later captures as well; the other refusals concern this one
    // note and leave the general choice alone.
    if (kind == Refusal::capReached) {
        // Captures run on the device until the month changes.
        const std::shared_ptr<ProCloudController> fallback = container.notifier(proCloudProvider).shared_from_this();
        try {
            // Awaited before the retry, so the switch to the device has been attempted by the time
            // the controller processes again.
            auto engaging = fallback->engage();
            co_await std::move(engaging);
        } catch (...) {
            // Kept in memory for this run even when it could not be stored.
        }
        if (!self || !self->m_shown)
            co_return;
    }
    if (models) {
        // A later refusal of the same kind opens the dialog again.
        handledFlag(kind) = false;
        const std::shared_ptr<CaptureController> controller = m_controller;
        // Reaching the monthly limit has its own retry; the other three kinds, cloudBusy included,
        // share retryImportOnDevice().
        launch(kind == Refusal::capReached ? controller->retryLocally() : controller->retryImportOnDevice());
        co_return;
    }
    // Without models nothing is retried now. The download is started on its own controller, so
    // closing the screen right after does not depend on its progress.
    container.notifier(modelDownloadControllerProvider).download();
    showOrvaneToast(dialog.downloadToast);
    _leave();
}

QCoro::Task<void> CaptureScreenController::_maybeShowLeaveHint()
{
    const QPointer<CaptureScreenController> self(this);
    // Owned here for the length of the coroutine, because it is used again after the first wait,
    // when the screen may be gone.
    const std::shared_ptr<LeaveHintController> hint = m_container->notifier(leaveHintProvider).shared_from_this();
    auto asking = hint->wasShown();
    const bool shown = co_await std::move(asking);
    if (shown)
        co_return;
    // As with the cloud offer, the mark is stored before the toast. The hint therefore shows at
    // most once, and not at all if the screen closes during the write.
    auto marking = hint->markShown();
    co_await std::move(marking);
    if (self && self->m_shown)
        showOrvaneToast(QStringLiteral("You can leave this screen at any time. You\u2019ll be notified when your "
                                       "note is ready."));
}

// Passes its conditions in turn: the speech backend is set to the CPU, a GPU is found, and the
// hint has not been shown before. The first one that fails ends it silently.
QCoro::Task<void> CaptureScreenController::_maybeShowAsrGpuHint()
{
    const QPointer<CaptureScreenController> self(this);
    ProviderContainer &container = *m_container;
    if (container.read(captureSettingsProvider).asrBackend != AsrBackend::cpu)
        co_return;
    QList<AsrGpu> gpus;
    try {
        auto listing = container.readFuture(asrGpusProvider);
        gpus = co_await std::move(listing);
    } catch (...) {
        // The hint is optional, so a failed listing ends it without a message and without marking
        // it as shown.
        co_return;
    }
    // Finding no GPU leaves the hint unmarked, so it can still appear in a later capture once one
    // is present.
    if (gpus.isEmpty() || !self || !self->m_shown)
        co_return;
    AsrGpuHintController &hint = container.notifier(asrGpuHintProvider);
    auto asking = hint.wasShown();
    const bool shown = co_await std::move(asking);
    if (shown || !self || !self->m_shown)
        co_return;
    auto marking = hint.markShown();
    co_await std::move(marking);
    if (self && self->m_shown)
        showOrvaneToast(QStringLiteral("Enable GPU usage in the Settings menu for faster processing."));
}

// Queues a write for the next pass of the event loop on a context that outlives the screen. If
// that context is null the write is dropped, and Qt also discards a queued call whose context is
// destroyed before it runs.
void CaptureScreenController::later(std::function<void()> write)
{
    if (QObject *context = m_laterContext)
        QMetaObject::invokeMethod(context, std::move(write), Qt::QueuedConnection);
}

} // namespace orvane
