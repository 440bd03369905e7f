#pragma once

// Calls of the capture into subsystems that are not built yet. Each stand-in does what the owning
// subsystem promises the capture, and nothing more; the issue that builds the real operation
// points the stand-in's one call site at it and deletes the stand-in here.

#include "platform/state/provider_container.h"

namespace orvane {

/// STAND-IN for the note player's close, which a recording asks for (without waiting) so that the
/// player lets go of a recording before it is processed. There is no note player yet, so there is
/// nothing to close.
void closeNotePlayer(Ref &ref);

} // namespace orvane
