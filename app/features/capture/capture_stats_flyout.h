#pragma once

// The read-only side panel "CAPTURE STATS" that the note menu opens for a note made from a
// capture: the measurements in sections, and a copy action for the Markdown or JSON report.

#include "core/data/notes/capture_stats.h"
#include "platform/state/provider_container.h"

namespace orvane {

/// Opens the panel for `stats`; returns at once.
void showCaptureStats(ProviderContainer &container, const CaptureStats &stats);

} // namespace orvane
