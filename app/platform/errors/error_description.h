#pragma once

// Names and short descriptions of caught errors for the event log, which records an error's type
// name ("spill FileSystemException") and, for error events, the type name and its first line.

#include <QString>

#include <exception>

namespace orvane {

/// The unqualified type name of the exception held by `error` ("SpeechRecognitionException"),
/// "UnknownError" for an object that is not a std::exception (or an empty pointer).
QString errorTypeName(const std::exception_ptr &error);

/// The message of the exception held by `error` (its what() as UTF-8); empty when it has none.
QString errorMessage(const std::exception_ptr &error);

/// The event-log detail of an error: its type name, ": " and its message up to the first line
/// feed, at most 200 characters of it.
QString describeError(const std::exception_ptr &error);

} // namespace orvane
