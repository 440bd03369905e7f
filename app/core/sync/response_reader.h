#pragma once

// Reads the members of the service's JSON answers. A required member that is missing or of the
// wrong type is a ResponseTypeException; optional members that are absent or null get their
// default. Numbers may come as integers or as fractions and are truncated.

#include "platform/text/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvane::response {

/// The body as a JSON object; an empty body is an empty object. Throws ResponseTypeException for
/// text that is not JSON or JSON that is not an object.
Json parseObject(const QByteArray &body);

/// The `error` member when `body` is a JSON object whose `error` is a string; else none.
std::optional<QString> errorMember(const QByteArray &body);

/// A member that must be a string.
QString requireString(const Json &object, const char *name);
/// A string member; empty when absent or null.
QString optionalString(const Json &object, const char *name);
/// A string member; none when absent or null.
std::optional<QString> maybeString(const Json &object, const char *name);
/// A member that must be a number, truncated to an integer.
qint64 requireInteger(const Json &object, const char *name);
/// A number member, truncated; `fallback` when absent or null.
qint64 optionalInteger(const Json &object, const char *name, qint64 fallback);
/// A number member; 0 when absent or null.
double optionalReal(const Json &object, const char *name);
/// A boolean member; false when absent or null.
bool optionalBool(const Json &object, const char *name);
/// A member that must be an array.
const Json &requireArray(const Json &object, const char *name);
/// `value` itself, which must be an object (`what` names it in the error).
const Json &requireObject(const Json &value, const char *what);

} // namespace orvane::response
