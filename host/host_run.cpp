/*
 * Creates the main window, restores its saved placement and runs the event loop. RunHost holds the
 * window until the loop has returned, so it outlives every event sent to it there. A QApplication
 * must exist before either function is called.
 */
#include "host_run.h"

#include "host_log.h"
#include "window/engine_window.h"
#include "window/window_placement.h"

#include <QApplication>
#include <QSettings>

namespace orvane {

std::unique_ptr<EngineWindow> OpenMainWindow(const QString &libraryPath, QSettings *settings, QString *error)
{
    auto window = std::make_unique<EngineWindow>(libraryPath, settings);
    if (!window->create(QStringLiteral("Orvane"), QPoint(10, 10), QSize(1280, 720))) {
        if (error)
            *error = window->errorString();
        return nullptr;
    }
    // Applied before show, so the window does not appear at 10,10 first and then jump.
    if (settings) {
        if (const auto placement = LoadWindowPlacement(*settings))
            window->applyPlacement(*placement);
    }
    window->show();
    return window;
}

int RunHost(const QString &libraryPath, QSettings *settings)
{
    QString error;
    const auto window = OpenMainWindow(libraryPath, settings, &error);
    if (!window) {
        qCCritical(lcHost).noquote() << "The application could not start:" << error;
        return 1;
    }
    // Closing the main window ends the run.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}

} // namespace orvane
