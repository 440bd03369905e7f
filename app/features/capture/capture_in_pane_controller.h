#pragma once

// The request that the two-pane layout show the capture in its reading pane. None: no capture
// pane. Otherwise either a new capture into a target, or the capture that already runs shown
// again. Clearing the request closes the pane; the capture itself goes on.
//
//   container.notifier(captureInPaneProvider).start(NewNoteTarget{.notebookId = id});
//   container.notifier(captureInPaneProvider).reopen();   // the mini bar, a notification click
//   container.notifier(captureInPaneProvider).clear();    // the pane closes

#include "features/shell/new_note_target.h"
#include "platform/state/provider_container.h"

#include <optional>

namespace orvane {

/// One request for the capture pane.
struct CaptureInPaneRequest {
    /// Show the capture that already runs (no target) rather than start one.
    bool reopen = false;
    /// Where a new capture goes; none when reopening.
    std::optional<NewNoteTarget> target;

    bool operator==(const CaptureInPaneRequest &) const = default;
};

class CaptureInPaneController : public Notifier<std::optional<CaptureInPaneRequest>>
{
public:
    /// No pane asked for.
    std::optional<CaptureInPaneRequest> build(Ref &ref) override;

    /// Asks for the pane with a new capture into `target`, replacing any earlier request.
    void start(NewNoteTarget target);
    /// Asks for the pane showing the running capture, dropping any target.
    void reopen();
    /// Drops the request: the pane closes.
    void clear();
};

/// The in-pane capture request, for the whole run.
inline const auto captureInPaneProvider = NotifierProvider<CaptureInPaneController>(QStringLiteral("captureInPane"));

} // namespace orvane
