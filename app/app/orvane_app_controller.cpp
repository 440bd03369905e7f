/*
 * Ties the application's lifetime events to work done over one state container. start() stores the
 * container, installs the process-wide hooks and runs the duties that hold subscriptions; window
 * frames, activation changes and account changes then trigger the rest. A null m_container means
 * not started, and the event handlers check it because QML may set the window before start() runs.
 * Duties are optional functions, so each is tested before its call.
 */
#include "app/orvane_app_controller.h"

#include "app/desktop_shortcuts.h"
#include "core/app/asr_gpu_service.h"
#include "core/app/pro_cloud_controller.h"
#include "core/app/recording_service.h"
#include "core/app/run_detached.h"
#include "core/widgets/add/add_sheet.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"
#include "router/pane_layout.h"
#include "router/router.h"
#include "platform/state/qml_provider_scope.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace orvane {

QString OrvaneAppController::allowanceResetMessage()
{
    return QStringLiteral("Your monthly cloud allowance has been reset. Cloud processing is back on.");
}

OrvaneAppController::OrvaneAppController(QObject *parent)
    : QObject(parent)
{
}

OrvaneAppController::~OrvaneAppController()
{
    // The hooks are static and one of them captures this object, so they must not outlive it. An
    // instance that never started installed none and leaves them alone.
    if (m_container) {
        RecordingService::onOpenCapture = nullptr;
        DesktopShortcuts::openAddSheet = nullptr;
    }
}

void OrvaneAppController::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void OrvaneAppController::start(ProviderContainer &container, OrvaneAppDuties duties)
{
    if (m_container)
        return;
    m_container = &container;
    m_duties = std::move(duties);

    // The cast gives null under a plain QCoreApplication, where activation is then not followed.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The signal reports only later changes, so the present state is fed in by hand. If the
        // app is already active, this records it, and the next deactivation counts as going away.
        applicationStateChanged(QGuiApplication::applicationState());
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &OrvaneAppController::applicationStateChanged);
    }
    // Read when the timer fires, not before: the listing starts in the background then.
    m_gpuTimer = Timers::current().singleShot(kGpuListingDelay, this, [this] {
        if (m_container)
            m_container->read(asrGpusProvider);
    });

    // The open hook first, then the handler that calls it.
    RecordingService::onOpenCapture = [this] { openCaptureFromNotification(); };
    RecordingService::ensureHandler();
    // Ctrl+N: the add sheet of the app's root, which lives as long as the container.
    DesktopShortcuts::openAddSheet = [&container] { runDetached(showAddSheet(container)); };

    // A window set before the start could not publish its width for lack of a container, so it is
    // published now.
    publishWindowWidth();
    if (m_duties.keepAlive)
        m_keptAlive = m_duties.keepAlive(container);
    if (m_duties.watchAccount)
        m_accountListeners = m_duties.watchAccount(container, *this);
}

void OrvaneAppController::openCaptureFromNotification()
{
    if (!m_container || m_container->read(captureScreenActiveProvider))
        return;
    // With no isExpanded hook the layout counts as single-pane and the route is pushed.
    if (m_duties.isExpanded && m_duties.isExpanded(*m_container)) {
        m_container->notifier(captureInPaneProvider).reopen();
        return;
    }
    m_container->read(routerProvider)->push(QStringLiteral("/capture?reopen=1"));
}

void OrvaneAppController::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    // Drops the old window's connections first, or its resizes and frames would still be taken for
    // the new window's.
    QObject::disconnect(m_firstFrame);
    QObject::disconnect(m_widthChanged);
    m_window = window;
    if (m_window)
        m_widthChanged = connect(m_window, &QWindow::widthChanged, this, &OrvaneAppController::publishWindowWidth);
    publishWindowWidth();
    if (m_window && !m_firstFrameDone) {
        // Queued, because with a threaded render loop frameSwapped is emitted on the render
        // thread, while these tasks belong on this object's thread.
        m_firstFrame = connect(m_window, &QQuickWindow::frameSwapped, this, &OrvaneAppController::firstFrameDrawn,
                               Qt::QueuedConnection);
    }
    Q_EMIT windowChanged();
}

void OrvaneAppController::publishWindowWidth()
{
    if (m_container && m_window)
        m_container->notifier(windowWidthProvider).setState(m_window->width());
}

void OrvaneAppController::firstFrameDrawn()
{
    // A frame that comes before start() leaves the flag unset and the connection in place, so a
    // later frame tries again.
    if (m_firstFrameDone || !m_container)
        return;
    m_firstFrameDone = true;
    QObject::disconnect(m_firstFrame);
    // The result is not awaited here; the update hooks below do not depend on it.
    runDetached(checkCloudAllowance());
    if (m_duties.startAutoUpdate)
        m_duties.startAutoUpdate(*m_container);
    if (m_duties.checkUpdateNudge)
        m_duties.checkUpdateNudge(*m_container);
}

void OrvaneAppController::applicationStateChanged(Qt::ApplicationState state)
{
    // Only a return counts: the activation that follows the start is no return.
    if (state != Qt::ApplicationActive) {
        // Going away counts only after a first activation. Inactive, active, inactive, active
        // gives m_away false, false, true, false, so only the second activation runs the check.
        // Several inactive states in a row keep it true.
        m_away = m_seenActive;
        return;
    }
    const bool returned = m_away;
    m_seenActive = true;
    m_away = false;
    if (returned && m_container)
        runDetached(checkCloudAllowance());
}

void OrvaneAppController::signedInChanged(bool was, bool now)
{
    // Passes only for true to false; repeated values and signing in end here.
    if (!was || now || !m_container)
        return;
    if (m_duties.stopSyncAndRecordingBackup)
        m_duties.stopSyncAndRecordingBackup(*m_container);
    if (m_duties.stopImageBackup)
        m_duties.stopImageBackup(*m_container);
}

void OrvaneAppController::mergePromptChanged(bool was, bool now)
{
    // Passes only for false to true, so a prompt that stays on does not open the dialog twice.
    if (was || !now || !m_container)
        return;
    if (m_duties.openMergeDialog)
        m_duties.openMergeDialog(*m_container);
}

QCoro::Task<void> OrvaneAppController::checkCloudAllowance()
{
    if (!m_container)
        co_return;
    // The controller may be destroyed while the coroutine is suspended. After the co_await only
    // this guarded pointer is consulted, and no toast appears if the controller is gone.
    QPointer<OrvaneAppController> self(this);
    auto checking = m_container->notifier(proCloudProvider).consumeResetIfDue();
    const bool reset = co_await checking;
    if (reset && self)
        showOrvaneToast(allowanceResetMessage());
}

} // namespace orvane
