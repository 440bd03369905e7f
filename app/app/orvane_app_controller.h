#pragma once

// The application root's duties (Main.qml lays out the frame around it): it keeps the
// long-lived controllers alive, stops sync and the backups when the account signs out, opens the
// merge choice when the first sync asks for it, runs the tasks that follow the first frame (the
// monthly cloud-allowance check, then the update controller and the update nudge), checks the
// allowance again each time the app becomes active again, lists the graphics processors 2 s
// after it starts, and is the open-capture hook of the recording notifications while it lives. It
// also publishes the window's width, from which the layout follows.
//
//   OrvaneAppController { window: root }   // in the root window

#include "app/orvane_app_duties.h"
#include "platform/state/broadcast.h"
#include "platform/time/timers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <vector>

namespace orvane {

class ProviderContainer;

class OrvaneAppController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The root window, whose first frame starts the post-first-frame tasks.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    /// When the graphics processors are listed, after the root starts.
    static constexpr std::chrono::milliseconds kGpuListingDelay{2000};
    /// The toast after the monthly cloud allowance was reset.
    static QString allowanceResetMessage();

    explicit OrvaneAppController(QObject *parent = nullptr);
    /// Stops the timer and clears the open-capture hook.
    ~OrvaneAppController() override;

    /// Starts the root's duties over `container` (which must outlive this).
    void start(ProviderContainer &container, OrvaneAppDuties duties = OrvaneAppDuties::standard());

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    /// Runs the post-first-frame tasks, once: the allowance check, then the update tasks.
    void firstFrameDrawn();
    /// The application's state changed; becoming active again checks the allowance.
    void applicationStateChanged(Qt::ApplicationState state);
    /// The account's signed-in flag went from `was` to `now`; leaving the signed-in state stops
    /// sync, the recording backup and the image backup, in this order.
    void signedInChanged(bool was, bool now);
    /// The merge prompt's flag went from `was` to `now`; turning on opens the merge choice.
    void mergePromptChanged(bool was, bool now);
    /// Shows a toast when a new month of the cloud allowance has begun after the on-device fallback.
    QCoro::Task<void> checkCloudAllowance();
    /// The recording notification's "open": nothing while a capture screen shows; in the two-pane
    /// layout the reading pane shows the running capture; otherwise "/capture?reopen=1" is pushed.
    void openCaptureFromNotification();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void windowChanged();

private:
    void publishWindowWidth();

    ProviderContainer *m_container = nullptr;
    OrvaneAppDuties m_duties;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_firstFrame;
    QMetaObject::Connection m_widthChanged;
    bool m_firstFrameDone = false;
    bool m_seenActive = false;
    bool m_away = false;
    TimerHandle m_gpuTimer;
    std::vector<Subscription> m_keptAlive;
    std::vector<Subscription> m_accountListeners;
};

} // namespace orvane
