/*
 * Keeps each window request in an optional and replays the stored ones in apply(), which does
 * nothing while no window is attached. Requests may therefore come before or after attach(), and
 * both coroutines finish without ever suspending.
 */
#include "platform/window/window_manager.h"

#include <cmath>

namespace orvane {

QCoro::Task<void> QtWindowManager::ensureInitialized()
{
    co_return;
}

QCoro::Task<void> QtWindowManager::waitUntilReadyToShow(WindowOptions options)
{
    m_options = options;
    apply();
    co_return;
}

void QtWindowManager::setMinimumSize(QSizeF size)
{
    m_minimumSize = size;
    apply();
}

void QtWindowManager::attach(QQuickWindow *window)
{
    m_window = window;
    apply();
}

void QtWindowManager::apply()
{
    if (!m_window)
        return;
    if (m_options) {
        // Qt cannot hide the buttons alone; without a frame both go.
        if (m_options->titleBarHidden || m_options->windowButtonsHidden)
            m_window->setFlags(m_window->flags() | Qt::FramelessWindowHint);
        constexpr auto notNormal = Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized;
        if (m_window->windowStates() & notNormal)
            m_window->setWindowStates(Qt::WindowNoState);
    }
    if (m_minimumSize) {
        // Rounds up so that a fractional request is never undercut: 400.2 by 300 becomes 401 by
        // 300.
        const QSize size(int(std::ceil(m_minimumSize->width())), int(std::ceil(m_minimumSize->height())));
        m_window->setMinimumSize(size);
    }
}

} // namespace orvane
