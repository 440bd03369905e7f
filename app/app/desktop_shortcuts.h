#pragma once

// The app-wide keyboard shortcuts, around every page (DesktopShortcuts.qml): Ctrl+N opens the
// add sheet, Ctrl+F goes to the search, Ctrl+Comma to the settings, and Ctrl+P prints the note
// view that registered itself last. They apply to key presses the focused view leaves alone,
// only with Ctrl alone held, and repeat while the chord is held.
//
//   auto print = std::make_shared<const std::function<void()>>([this] { printNote(); });
//   DesktopShortcuts::registerPrint(print);      // the reading pane opens
//   ...
//   DesktopShortcuts::unregisterPrint(print);    // it closes
//
// The print target follows the register and unregister calls after the next frame (a frame is
// asked for at once); until then Ctrl+P prints the previous target.

#include "platform/state/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace orvane {

class DesktopShortcuts : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DesktopShortcutsModel)
    Q_INTERFACES(QQmlParserStatus)
    /// The window whose frames publish the print target.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    /// A print action; a registration is matched by this pointer.
    using PrintCallback = std::shared_ptr<const std::function<void()>>;

    /// Opens the add sheet on the root navigator (Ctrl+N); none does nothing. Set by the app's root
    /// (OrvaneAppController) while it runs.
    static inline std::function<void()> openAddSheet;

    /// Adds `callback` on top of the print stack.
    static void registerPrint(PrintCallback callback);
    /// Removes the first registration of `callback`; nothing when it is not registered.
    static void unregisterPrint(const PrintCallback &callback);
    /// What Ctrl+P prints: the top of the stack as last published, or none.
    static PrintCallback printTarget();
    /// Empties the stack and the target and drops the hooks, so a test can start over.
    static void resetForTesting();

    explicit DesktopShortcuts(QObject *parent = nullptr);
    ~DesktopShortcuts() override;

    /// Navigates with the router of `container` (which must outlive this).
    void start(ProviderContainer &container);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    /// Handles a key press the focused view left unhandled; true when it was a shortcut.
    Q_INVOKABLE bool handleKey(int key, int modifiers);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void windowChanged();

private:
    ProviderContainer *m_container = nullptr;
    QPointer<QQuickWindow> m_window;
};

} // namespace orvane
