#pragma once

// Shared by the two start-up probes: on the first frame a window shows, print the monotonic time
// and the number of shared libraries mapped into the process, then end the process at once (its
// teardown is not part of the start).

class QQuickWindow;

namespace orvane::bench {

/// Reports the first frame of `window` on standard output as
/// "first-frame <CLOCK_MONOTONIC nanoseconds> libraries <count>" and exits with status 0.
void reportFirstFrame(QQuickWindow *window);

} // namespace orvane::bench
