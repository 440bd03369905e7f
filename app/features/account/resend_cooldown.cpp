/*
 * Counts a resend wait down to zero on a one-second timer, running the callback after each step.
 */
#include "features/account/resend_cooldown.h"

#include <chrono>

namespace orvane {

ResendCooldown::ResendCooldown(QObject *owner, std::function<void()> changed)
    : m_owner(owner)
    , m_changed(std::move(changed))
{
}

void ResendCooldown::start()
{
    m_timer.cancel();
    m_seconds = kSeconds;
    m_changed();
    m_timer = Timers::current().periodic(std::chrono::seconds(1), m_owner, [this] { tick(); });
}

void ResendCooldown::tick()
{
    m_seconds -= 1;
    // At 1 this tick gives 0 and stops the timer before the callback, which then sees a finished
    // countdown.
    if (m_seconds <= 0) {
        m_seconds = 0;
        m_timer.cancel();
    }
    m_changed();
}

QString ResendCooldown::label() const
{
    if (m_seconds <= 0)
        return QStringLiteral("Resend code");
    return QStringLiteral("Resend code (%1s)").arg(m_seconds);
}

} // namespace orvane
