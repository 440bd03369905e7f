#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace orvane {
class EngineWindow;

/// Start-up of the host up to its event loop: creates the main window "Orvane" with the app at
/// `libraryPath` (1280×720 at 10,10 logical), applies the placement saved in `settings` when it is
/// valid, and shows the window. Null when the app cannot start; nothing is shown then and
/// `error` (when given) says why.
std::unique_ptr<EngineWindow> OpenMainWindow(const QString &libraryPath, QSettings *settings, QString *error = nullptr);

/// The whole host run: OpenMainWindow and the event loop until the window closes. Returns the
/// loop's exit code, or 1 when the app cannot start.
int RunHost(const QString &libraryPath, QSettings *settings);

} // namespace orvane
