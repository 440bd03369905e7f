#pragma once

// The boot splash's timing (BootSplash.qml draws it). It covers the window from the first frame
// while the note store opens: at least 450 ms, and once the store has finished opening (or failed
// to), or at the latest after 2500 ms, it fades out over 320 ms and leaves. Watching the store is
// what starts its opening. The splash always draws in the dark palette.
//
//   BootSplashController { id: splash }          // starts with the view
//   visible: splash.shown; opacity: splash.visible ? 1 : 0

#include "core/theme/orvane_colors.h"
#include "platform/state/broadcast.h"
#include "platform/time/timers.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace orvane {

class ProviderContainer;

class BootSplashController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The splash is in the window at all.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    /// The splash is opaque; false once the fade-out has started.
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
    /// The dark palette the splash is drawn in, whatever the theme mode.
    Q_PROPERTY(orvane::OrvaneColors colors READ colors CONSTANT)
    /// The fade-out's length in milliseconds.
    Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)

public:
    static constexpr std::chrono::milliseconds kMinimum{450};
    static constexpr std::chrono::milliseconds kMaximum{2500};
    static constexpr std::chrono::milliseconds kFade{320};

    explicit BootSplashController(QObject *parent = nullptr);
    ~BootSplashController() override;

    /// Starts the timers and watches the store of `container` (which must outlive this).
    void start(ProviderContainer &container);

    bool shown() const { return m_shown; }
    bool isVisible() const { return m_visible; }
    /// 450 ms have passed.
    bool minimumElapsed() const { return m_minimumElapsed; }
    /// The store finished opening, or 2500 ms have passed.
    bool ready() const { return m_ready; }
    OrvaneColors colors() const { return OrvaneColors::dark(); }
    int fadeDuration() const { return int(kFade.count()); }

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void shownChanged();
    void visibleChanged();

private:
    void tryDismiss();

    bool m_shown = true;
    bool m_visible = true;
    bool m_minimumElapsed = false;
    bool m_ready = false;
    bool m_started = false;
    TimerHandle m_minimumTimer;
    TimerHandle m_maximumTimer;
    TimerHandle m_removalTimer;
    Subscription m_store;
};

} // namespace orvane
