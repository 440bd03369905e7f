#pragma once

// Errors that nothing else catches go to the event log, and on to the console as before:
// warnings of the QML engine (a view failing to build, lay out or bind) under "error.framework",
// failures of fire-and-forget tasks under "error.uncaught".

#include <QList>

class QQmlEngine;
class QQmlError;

namespace orvane {

inline constexpr char16_t kFrameworkErrorEvent[] = u"error.framework";
inline constexpr char16_t kUncaughtErrorEvent[] = u"error.uncaught";

/// Logs every warning `engine` reports from now on; the engine still prints them.
void routeFrameworkErrors(QQmlEngine &engine);
/// Writes `errors` to the event log, one line each.
void logFrameworkErrors(const QList<QQmlError> &errors);
/// Installs the uncaught-error handler for the run: it logs the error and answers "not
/// handled", so that the console report still follows.
void routeUncaughtErrors();

} // namespace orvane
