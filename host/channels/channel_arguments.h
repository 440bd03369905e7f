#pragma once

// Readers of a call's arguments. Only a map with string keys carries arguments; anything else
// reads as if every key were missing, and so does a value of another type than asked for.

#include "channels/method_call.h"

namespace orvane {

/// The bool under `key`; false when missing, null or not a bool.
bool GetBoolArgument(const MethodCall &call, const QString &key);

/// The 32- or 64-bit integer under `key` as a 32-bit int (a 64-bit value keeps its low 32 bits);
/// `defaultValue` when missing or of another type, a double included.
int GetIntArgument(const MethodCall &call, const QString &key, int defaultValue);

/// The string under `key`; empty when missing or not a string. Callers treat empty as missing.
QString GetStringArgument(const MethodCall &call, const QString &key);

} // namespace orvane
