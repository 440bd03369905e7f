#pragma once

// Readies the app's main window before its first frame: the system title bar and window
// buttons hidden (the app draws its own caption bar), a normal window state, and a minimum
// size. The root window is created by the QML engine after these requests are made, so the
// requests are kept and applied when the window is attached, before the host shows it.

#include <QCoroTask>
#include <QPointer>
#include <QQuickWindow>
#include <QSizeF>

#include <optional>

namespace orvane {

/// How the window is to look when it shows.
struct WindowOptions {
    /// Hide the system title bar.
    bool titleBarHidden = true;
    /// Hide the system minimise, maximise and close buttons.
    bool windowButtonsHidden = true;

    bool operator==(const WindowOptions &) const = default;
};

class WindowManager
{
public:
    virtual ~WindowManager() = default;

    /// Prepares the window manager.
    virtual QCoro::Task<void> ensureInitialized() = 0;
    /// Completes when the window is ready to show with `options`; a window that is full screen,
    /// maximised or minimised then shows in its normal state.
    virtual QCoro::Task<void> waitUntilReadyToShow(WindowOptions options) = 0;
    /// Requests a minimum size in logical pixels.
    virtual void setMinimumSize(QSizeF size) = 0;
};

/// The window manager over a QQuickWindow.
class QtWindowManager final : public WindowManager
{
public:
    QCoro::Task<void> ensureInitialized() override;
    QCoro::Task<void> waitUntilReadyToShow(WindowOptions options) override;
    void setMinimumSize(QSizeF size) override;

    /// Applies the requests made so far to `window`, and later ones at once.
    void attach(QQuickWindow *window);
    /// The window attached, if any.
    QQuickWindow *window() const { return m_window; }

private:
    void apply();

    QPointer<QQuickWindow> m_window;
    std::optional<WindowOptions> m_options;
    std::optional<QSizeF> m_minimumSize;
};

} // namespace orvane
