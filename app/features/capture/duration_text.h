#pragma once

// The text of a capture's duration, as the capture screen, the mini bar and the note player
// write it: "04:09" below an hour, "1:04:09" from an hour on.

#include <QString>

#include <chrono>

namespace orvane {

/// Whole seconds of `duration` as [h:]mm:ss; a negative duration counts as 0.
QString formatDuration(std::chrono::milliseconds duration);

} // namespace orvane
