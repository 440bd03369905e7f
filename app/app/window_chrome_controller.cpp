/*
 * Turns pointer events of one window into system moves and maximise toggles, and mirrors the
 * window's maximised flag for the views. setWindow hooks the event filter and the state signal
 * onto the window. The filter remembers a press in the drag area and starts the move once the
 * pointer has travelled far enough.
 */
#include "app/window_chrome_controller.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

namespace orvane {

WindowChromeController::WindowChromeController(QObject *parent)
    : QObject(parent)
{
}

WindowChromeController::~WindowChromeController() = default;

void WindowChromeController::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    // The old window is released completely before the new one is stored, so it can no longer
    // change the flag or feed the filter.
    QObject::disconnect(m_stateChanged);
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // A press is stored in its own window's coordinates and means nothing in another window.
    m_pressAt.reset();
    // Listen first, then read, so that no change falls between the two.
    if (m_window) {
        m_stateChanged = connect(m_window, &QWindow::windowStateChanged, this, &WindowChromeController::syncMaximized);
        m_window->installEventFilter(this);
    }
    Q_EMIT windowChanged();
    syncMaximized();
}

void WindowChromeController::setDragArea(const QRectF &area)
{
    if (m_dragArea == area)
        return;
    m_dragArea = area;
    Q_EMIT dragAreaChanged();
}

void WindowChromeController::setEdgeWidth(qreal width)
{
    if (qFuzzyCompare(m_edgeWidth, width))
        return;
    m_edgeWidth = width;
    Q_EMIT edgeWidthChanged();
}

bool WindowChromeController::inDragArea(QPointF position) const
{
    if (!m_window || !m_dragArea.contains(position))
        return false;
    // A maximised window has no resize band, so its whole drag area counts. Otherwise, with an
    // edge width of 6 and a window 800 wide, x must be at least 6 and below 794.
    if (m_maximized)
        return true;
    // The resize handles own the band along the edges.
    return position.x() >= m_edgeWidth && position.y() >= m_edgeWidth
        && position.x() < m_window->width() - m_edgeWidth;
}

bool WindowChromeController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    // Every event goes on to the views: the drag area only watches.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && inDragArea(mouse->position()))
            m_pressAt = mouse->position();
        else
            m_pressAt.reset();
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The button is checked as well, because its release may never have reached this window.
        if (!m_pressAt || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPointF moved = mouse->position() - *m_pressAt;
        // Small movements stay clicks. With a start distance of 10, a move of 4 across and 3 down
        // gives 7 and waits; 6 and 5 gives 11 and starts.
        if (moved.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            break;
        // Cleared first, so one press starts one move even if the release goes to the system.
        m_pressAt.reset();
        // The view that took the press lets it go; the system moves the window from here.
        if (auto *quick = qobject_cast<QQuickWindow *>(m_window.data())) {
            if (QQuickItem *grabber = quick->mouseGrabberItem())
                grabber->ungrabMouse();
        }
        startMove();
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressAt.reset();
        break;
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Queued, so the window changes state only after this double click has been delivered to
        // the views.
        if (mouse->button() == Qt::LeftButton && inDragArea(mouse->position()))
            QMetaObject::invokeMethod(this, &WindowChromeController::toggleMaximize, Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return false;
}

void WindowChromeController::syncMaximized()
{
    // Without a window this is false, so removing a maximised window also resets the flag.
    const bool maximized = m_window && (m_window->windowStates() & Qt::WindowMaximized);
    if (m_maximized == maximized)
        return;
    m_maximized = maximized;
    Q_EMIT maximizedChanged();
}

void WindowChromeController::startMove()
{
    if (m_window)
        m_window->startSystemMove();
}

void WindowChromeController::startResize(int edges)
{
    if (m_window && !(m_window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        m_window->startSystemResize(Qt::Edges(edges));
}

void WindowChromeController::minimize()
{
    if (m_window)
        m_window->showMinimized();
}

void WindowChromeController::toggleMaximize()
{
    if (!m_window)
        return;
    if (m_window->windowStates() & Qt::WindowMaximized)
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void WindowChromeController::close()
{
    if (m_window)
        m_window->close();
}

} // namespace orvane
