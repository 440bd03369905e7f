#pragma once

// The logic of one capture screen (CaptureScreen.qml), full window on "/capture" or in the
// reading pane under "capture-pane". The screen owns no capture: after its first frame it
// reattaches to the capture that records or processes, or starts one (a recording, an import or
// a regeneration, after the cloud consent check), then follows the published CaptureState
// through its stage view model. It may be left at any time: a recording goes on, a processing
// capture is marked backgrounded so its end is reported by a desktop notification. When the
// capture is done it shows the note, in the pane or on its page.
//
//   CaptureScreenController { id: screen; arguments: root.arguments }   // captureScreenArguments
//   CaptureStageHeader { stage: screen.stage }
//   IconButton { onClicked: screen.back() }
//
// When the cloud refuses a capture (monthly limit, busy, an import too long or too large), the
// screen offers to process it on this device, or to download the models first; it also shows
// the one-time hints and keeps the display awake while an on-device capture processes.
//
// Every step after an awaited dialog or controller call first checks that the screen is still
// shown; a screen that is gone starts nothing, shows no toast and changes no selection. Provider
// writes of the teardown wait for the next turn of the event loop.

#include "features/capture/capture_screen_params.h"
#include "features/capture/capture_stage_view_model.h"
#include "features/capture/transcript_view_state.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

class CaptureController;
class CaptureInPaneController;
class CaptureScreenActiveController;

class CaptureScreenController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The screen's parameters as the route or the pane give them; read once, when the screen
    /// is complete.
    Q_PROPERTY(QVariantMap arguments READ arguments WRITE setArguments NOTIFY argumentsChanged)
    /// Shown inside the reading pane.
    Q_PROPERTY(bool inPane READ inPane NOTIFY argumentsChanged)
    /// What each stage shows.
    Q_PROPERTY(orvane::CaptureStageViewModel *stage READ stage CONSTANT)
    /// The transcript views' follow and pacing state, kept across rebuilds.
    Q_PROPERTY(orvane::TranscriptViewState *transcriptState READ transcriptState CONSTANT)

public:
    explicit CaptureScreenController(QObject *parent = nullptr);
    /// The teardown: the screen is gone, whichever way it went.
    ~CaptureScreenController() override;

    QVariantMap arguments() const { return m_arguments; }
    void setArguments(const QVariantMap &arguments);
    bool inPane() const { return m_params.inPane; }
    const CaptureScreenParams &params() const { return m_params; }
    CaptureStageViewModel *stage() { return &m_stage; }
    TranscriptViewState *transcriptState() { return &m_transcriptState; }

    void classBegin() override {}
    void componentComplete() override;

    /// Shows the screen over `container` (which must outlive the screen): reads the controllers,
    /// follows the capture and the application's state, guards a full-window page against
    /// being left, and after the current turn attaches to the capture or starts one.
    void start(ProviderContainer &container);
    /// Whether the screen is shown (started and not torn down).
    bool shown() const { return m_shown; }

    // --- What the views call, one per intent

    /// The collapse button and any refused back request.
    Q_INVOKABLE void back();
    /// The error view's leaving buttons.
    Q_INVOKABLE void leave();
    /// The error view's "Try again": a fresh transcript view state, then a new start.
    Q_INVOKABLE void tryAgain();
    /// The pause button: resumes while paused, else pauses.
    Q_INVOKABLE void togglePause();
    /// The stop button.
    Q_INVOKABLE void stopRecording();
    /// The style switch: 0 outline, 1 prose.
    Q_INVOKABLE void chooseStyle(int index);
    /// "Save for later", without confirmation.
    Q_INVOKABLE void saveForLater();
    /// The trash button while recording: asks, then discards and leaves.
    Q_INVOKABLE void confirmDiscardRecording();
    /// The discard pill while processing: asks, then discards and leaves.
    Q_INVOKABLE void discardCapture();

    /// The application became active, inactive, hidden or suspended.
    void onApplicationStateChanged(Qt::ApplicationState state);
    /// Keeps the display awake while processing, or lets it sleep; the teardown turns it off.
    void setKeepScreenOn(bool on);

    // --- The steps behind them, awaitable for tests

    /// Reattaches to a recording or processing capture, leaves when only a reattach was asked,
    /// else starts.
    void _attachOrStart();
    /// The cloud check, then the capture the parameters ask for; the capture is not awaited.
    QCoro::Task<void> _start();
    /// Asks for the cloud consent (cloud processing on) or makes the one-time offer (off, and not
    /// before a regeneration); only while signed in.
    QCoro::Task<void> _ensureCloudReady();
    /// Back: a recording goes on, a processing capture is backgrounded, a preparing one is
    /// discarded; then the screen leaves.
    QCoro::Task<void> _onBack();
    /// Leaves: the active flag off, the pane request cleared or the page popped.
    void _leave();
    QCoro::Task<void> _confirmDiscardRecording();
    QCoro::Task<void> _onDiscard();

    /// The reactions to a new capture state other than completion, in their order: keep-awake,
    /// the four refusal dialogs (each opened once until the user goes to the device), and the
    /// two one-time hints. Answers true when a refusal dialog was started (nothing else runs).
    bool _react(const CaptureState &state);
    /// Keeps the display awake while an on-device capture processes and the setting is on.
    void _updateKeepScreenOn(CaptureStage stage);
    /// The refusal dialogs: after the cloud refused, offer the device (or the models' download).
    QCoro::Task<void> _handleCapReached();
    QCoro::Task<void> _handleCloudBusy(bool global);
    QCoro::Task<void> _handleImportTooLong();
    QCoro::Task<void> _handleImportTooLarge();
    /// The one-time hints, shown as toasts at most once per installation.
    QCoro::Task<void> _maybeShowLeaveHint();
    QCoro::Task<void> _maybeShowAsrGpuHint();

Q_SIGNALS:
    void argumentsChanged();

private:
    enum class Refusal { capReached, cloudBusy, importTooLong, importTooLarge };
    struct RefusalDialog {
        QString title;
        QString messageWithModels;
        QString messageWithoutModels;
        QString cancelLabel;
        QString downloadToast;
    };
    QCoro::Task<void> _handleRefusal(Refusal kind, RefusalDialog dialog);
    bool &handledFlag(Refusal kind);

    void firstFrame();
    void follow(const CaptureState &state);
    void complete(const QString &noteId);
    void backgrounded(bool background);
    /// Runs `write` on the next turn of the event loop, unless the engine has gone by then.
    void later(std::function<void()> write);
    static QCoro::Task<bool> canLeave(QPointer<CaptureScreenController> screen);

    QVariantMap m_arguments;
    CaptureScreenParams m_params;
    CaptureStageViewModel m_stage;
    TranscriptViewState m_transcriptState;
    ProviderContainer *m_container = nullptr;
    std::shared_ptr<CaptureController> m_controller;
    CaptureScreenActiveController *m_activeCtrl = nullptr;
    CaptureInPaneController *m_paneCtrl = nullptr;
    /// What the deferred writes of the teardown are tied to: the QML engine, else the application.
    QPointer<QObject> m_laterContext;
    Subscription m_stateSubscription;
    bool m_shown = false;
    bool m_completed = false;
    /// The last value sent with keepScreenOn.
    bool m_keptScreenOn = false;
    bool m_capHandled = false;
    bool m_busyHandled = false;
    bool m_tooLongHandled = false;
    bool m_tooLargeHandled = false;
    bool m_leaveHintConsidered = false;
    bool m_gpuHintConsidered = false;
};

} // namespace orvane
