#pragma once

#include "app_loader.h"
#include "platform/channels/binary_messenger.h"
#include "window/window_placement.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QString>

#include <memory>

class QQmlApplicationEngine;
class QSettings;

namespace orvane {
class TitleBarThemeWatcher;

/// The host's main window: starts the engine with the app library, prepares the app's root
/// window hidden, shows it at its saved placement and saves that placement when it closes. The
/// channel hub lives as long as this object; its teardown drops worker results still on the way.
class EngineWindow : public QObject
{
    Q_OBJECT
public:
    /// `libraryPath` is the app library; `settings` keeps the placement and must outlive this.
    EngineWindow(QString libraryPath, QSettings *settings, QObject *parent = nullptr);
    /// Saves the placement if the window is still shown, then takes down the channel hub and the engine.
    ~EngineWindow() override;

    /// Registers the native channels, loads the app into a new engine and prepares its root
    /// window, still hidden: `title`, `origin` and `size` in logical pixels, minimum 720×600.
    /// False when the library, its entry or a root window is missing; errorString() says why.
    bool create(const QString &title, const QPoint &origin, const QSize &size);

    /// Moves the hidden window to `placement`'s normal rectangle; show() then maximises it when
    /// the placement says so.
    void applyPlacement(const WindowPlacement &placement);

    /// Shows the window, maximised after a maximised placement, else normal.
    void show();

    /// The app's root window, null before create() succeeded.
    QQuickWindow *window() const { return m_window; }

    /// The rectangle the window has in its normal state (its last one while maximised or minimised).
    QRect normalGeometry() const { return m_normalGeometry; }

    /// Why create() failed.
    QString errorString() const { return m_error; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void trackNormalGeometry();
    void savePlacement();

    QString m_libraryPath;
    QSettings *m_settings;
    // Declared before the engine: the app's code must stay loaded while the engine destroys its objects.
    AppLoader m_loader;
    LocalMessengerPair m_messengers;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<TitleBarThemeWatcher> m_titleBarTheme;
    QRect m_normalGeometry;
    bool m_showMaximized = false;
    bool m_placementSaved = false;
    QString m_error;
};

} // namespace orvane
