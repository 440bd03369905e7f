#pragma once

// Whether the first sync is waiting for the user's merge choice. The sync controller raises it
// when the account brought notebooks while this device holds notes of its own; the application
// root opens the merge choice when it turns on; SyncController::resolveMerge hides it before it
// applies the answer. Held in memory only: after a restart the next first-sync pass asks again.

#include "platform/state/provider_container.h"

namespace orvane {

class MergePromptController : public Notifier<bool>
{
public:
    bool build(Ref &) override { return false; }
    /// Marks the choice as pending.
    void show() { setState(true); }
    /// Marks the choice as answered.
    void hide() { setState(false); }
};

/// True while the first-sync merge choice is pending.
inline const auto mergePromptProvider = NotifierProvider<MergePromptController>(QStringLiteral("mergePrompt"));

} // namespace orvane
