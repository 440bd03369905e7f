#pragma once

#include <string>

namespace orvane::server {

/// Writes one line to standard error: UTC time, a space, the text. Callers pass only what is safe
/// to keep: never a token, code, hash, key or body.
void logLine(const std::string &text);

} // namespace orvane::server
