#pragma once

// The capture statistics panel that the note menu's "Capture stats" opens. Tests may put another
// in its place; while the provider is empty the menu leaves the entry out.
//
//   const ShowCaptureStats show = container.read(showCaptureStatsProvider);
//   if (show) show(container, *note.captureStats);

#include "core/data/notes/capture_stats.h"
#include "features/capture/capture_stats_flyout.h"
#include "platform/state/provider_container.h"

#include <functional>

namespace orvane {

/// Shows the statistics of one capture.
using ShowCaptureStats = std::function<void(ProviderContainer &container, const CaptureStats &stats)>;

inline const auto showCaptureStatsProvider = Provider<ShowCaptureStats>(
    QStringLiteral("showCaptureStats"), [](Ref &) -> ShowCaptureStats { return &showCaptureStats; });

} // namespace orvane
