#pragma once

// What the application root does for subsystems that live elsewhere, as hooks their owners fill
// in standard() (orvane_app_duties.cpp). An empty hook does nothing.
//
// - keepAlive: creates the long-lived controllers at the first build and keeps them for the run,
//   in this order: sync, settings sync, recording backup, image backup, folder import, updates.
//   Watch their notifiers, not their states, so that their changes rebuild nothing.
// - watchAccount: registers the root's listeners on the account state and the first-sync merge
//   prompt; they report each change to OrvaneAppController::signedInChanged and
//   mergePromptChanged, which pick out the transitions that matter.
// - stopSyncAndRecordingBackup, then stopImageBackup: the account left the signed-in state.
// - openMergeDialog: the merge prompt turned on; shows the merge choice on the root navigator,
//   passes a chosen strategy to sync without waiting, and for "discard local" shows the toast
//   "Local notes moved to the Trash." at once.
// - startAutoUpdate, then checkUpdateNudge: after the first frame, after the allowance check.
// - isExpanded: whether the two-pane layout applies (the open-capture hook asks it).

#include "platform/state/provider_container.h"

#include <functional>
#include <vector>

namespace orvane {

class OrvaneAppController;

struct OrvaneAppDuties {
    using Action = std::function<void(ProviderContainer &)>;
    using Keeping = std::function<std::vector<Subscription>(ProviderContainer &)>;

    Keeping keepAlive;
    std::function<std::vector<Subscription>(ProviderContainer &, OrvaneAppController &)> watchAccount;
    Action stopSyncAndRecordingBackup;
    Action stopImageBackup;
    Action openMergeDialog;
    Action startAutoUpdate;
    Action checkUpdateNudge;
    std::function<bool(ProviderContainer &)> isExpanded;

    /// The app's duties.
    static OrvaneAppDuties standard();
};

} // namespace orvane
