#pragma once

// The wait before a verification code may be sent again: 60 seconds, counted down once a second
// on the app's timers, so that a test moves it on with its fake clock.
//
//   ResendCooldown m_cooldown{this, [this] { Q_EMIT resendChanged(); }};
//   m_cooldown.start();                    // 60, 59, … 0
//   if (m_cooldown.seconds() == 0) …       // "Resend code" may act again

#include "platform/time/timers.h"

#include <QObject>
#include <QString>

#include <functional>

namespace orvane {

class ResendCooldown
{
public:
    static constexpr int kSeconds = 60;

    /// Counts while `owner` lives; `changed` runs after every change of the seconds left.
    ResendCooldown(QObject *owner, std::function<void()> changed);

    /// Seconds left; 0 when a code may be sent again.
    int seconds() const { return m_seconds; }
    /// Starts again at 60, cancelling a countdown that runs.
    void start();

    /// "Resend code", or "Resend code (42s)" while counting.
    QString label() const;

private:
    void tick();

    QObject *m_owner;
    std::function<void()> m_changed;
    int m_seconds = 0;
    TimerHandle m_timer;
};

} // namespace orvane
