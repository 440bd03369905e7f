#pragma once

// Whether a capture screen (full window or in the reading pane) is showing. The capture screen
// sets it with setState(true) after its first frame and setState(false) when it leaves; the mini
// bar and the notification's open hook read it, and reopen nothing while it is true.

#include "platform/state/provider_container.h"

namespace orvane {

class CaptureScreenActiveController : public Notifier<bool>
{
public:
    /// No capture screen shows at start.
    bool build(Ref &) override { return false; }
};

/// Whether a capture screen shows, for the whole run.
inline const auto captureScreenActiveProvider =
    NotifierProvider<CaptureScreenActiveController>(QStringLiteral("captureScreenActive"));

} // namespace orvane
