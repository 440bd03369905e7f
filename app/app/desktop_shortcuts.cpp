#include "app/desktop_shortcuts.h"

#include "platform/state/qml_provider_scope.h"
#include "router/router.h"

#include <QCoreApplication>
#include <QList>
#include <QQmlEngine>

#include <algorithm>

namespace orvane {

namespace {

// Shared by every user of the shortcuts for the whole run.
struct PrintTargets {
    QList<DesktopShortcuts::PrintCallback> stack;
    DesktopShortcuts::PrintCallback target;
    bool publishing = false;
    /// The window of the shortcuts in use: its next frame publishes.
    QPointer<QQuickWindow> window;
};

PrintTargets &printTargets()
{
    static PrintTargets targets;
    return targets;
}

void publishNow()
{
    PrintTargets &targets = printTargets();
    targets.publishing = false;
    targets.target = targets.stack.isEmpty() ? nullptr : targets.stack.constLast();
}

// After the next frame, with a frame asked for at once; without a window, on the next turn of
// the event loop.
void publishPrintTarget()
{
    PrintTargets &targets = printTargets();
    if (targets.publishing)
        return;
    targets.publishing = true;
    if (QQuickWindow *window = targets.window) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, &publishNow, Qt::SingleShotConnection);
        window->update();
    } else {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &publishNow, Qt::QueuedConnection);
    }
}

} // namespace

void DesktopShortcuts::registerPrint(PrintCallback callback)
{
    if (!callback)
        return;
    printTargets().stack.append(std::move(callback));
    publishPrintTarget();
}

void DesktopShortcuts::unregisterPrint(const PrintCallback &callback)
{
    QList<PrintCallback> &stack = printTargets().stack;
    const auto found = std::find(stack.begin(), stack.end(), callback);
    if (found != stack.end())
        stack.erase(found);
    publishPrintTarget();
}

DesktopShortcuts::PrintCallback DesktopShortcuts::printTarget()
{
    return printTargets().target;
}

void DesktopShortcuts::resetForTesting()
{
    PrintTargets &targets = printTargets();
    targets.stack.clear();
    targets.target = nullptr;
    targets.publishing = false;
    openAddSheet = nullptr;
}

DesktopShortcuts::DesktopShortcuts(QObject *parent)
    : QObject(parent)
{
}

DesktopShortcuts::~DesktopShortcuts()
{
    // A publication waiting for this window's frame happens now: that frame will not come.
    PrintTargets &targets = printTargets();
    if (targets.window == m_window) {
        targets.window = nullptr;
        if (targets.publishing)
            publishNow();
    }
}

void DesktopShortcuts::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void DesktopShortcuts::start(ProviderContainer &container)
{
    m_container = &container;
}

void DesktopShortcuts::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    printTargets().window = window;
    Q_EMIT windowChanged();
}

bool DesktopShortcuts::handleKey(int key, int modifiers)
{
    // Ctrl alone: Shift, Alt and Meta must not be held. The keypad flag says where a key is, not
    // what is held.
    const auto held = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    if (held != Qt::ControlModifier)
        return false;
    switch (key) {
    case Qt::Key_N:
        if (openAddSheet)
            openAddSheet();
        return true;
    case Qt::Key_F:
        if (m_container)
            m_container->read(routerProvider)->go(QStringLiteral("/search"));
        return true;
    case Qt::Key_Comma:
        if (m_container)
            m_container->read(routerProvider)->go(QStringLiteral("/settings"));
        return true;
    case Qt::Key_P:
        if (const PrintCallback target = printTarget(); target && *target)
            (*target)();
        return true;
    default:
        return false;
    }
}

} // namespace orvane
