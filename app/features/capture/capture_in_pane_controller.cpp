/*
 * Holds one request at a time: every call replaces the whole value, so a target given to start
 * does not survive a later reopen.
 */
#include "features/capture/capture_in_pane_controller.h"

namespace orvane {

std::optional<CaptureInPaneRequest> CaptureInPaneController::build(Ref &)
{
    return std::nullopt;
}

void CaptureInPaneController::start(NewNoteTarget target)
{
    setState(CaptureInPaneRequest{false, std::move(target)});
}

void CaptureInPaneController::reopen()
{
    setState(CaptureInPaneRequest{true, std::nullopt});
}

void CaptureInPaneController::clear()
{
    setState(std::nullopt);
}

} // namespace orvane
