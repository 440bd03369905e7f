#pragma once

// Where errors go that no caller caught: failures of fire-and-forget tasks (runDetached). One
// handler is installed for the whole run; start-up installs the one that writes the event log.
// A handler answers whether it handled the error; when it did not, the error is also printed
// on the console, as an unhandled error would be.

#include <QString>

#include <exception>
#include <functional>

namespace orvane {

/// Receives an uncaught error and its stack (empty when unknown); true when it was handled.
using UncaughtErrorHandler = std::function<bool(std::exception_ptr error, const QString &stack)>;

/// Installs `handler` for the rest of the run (an empty one goes back to the console only).
void setUncaughtErrorHandler(UncaughtErrorHandler handler);

/// Hands `error` to the handler, then prints it on the console unless the handler handled it.
/// Never throws, also when the handler does.
void reportUncaughtError(std::exception_ptr error, const QString &stack = {});

/// The type name and the text of an error, as the event log and the console show them.
struct ErrorDescription {
    QString typeName;
    QString text;
};
/// Describes `error`: a std::exception by its dynamic type and what(), anything else as unknown.
ErrorDescription describeError(std::exception_ptr error);

} // namespace orvane
