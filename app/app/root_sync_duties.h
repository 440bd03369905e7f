#pragma once

// The application root's sync duties, filled into OrvaneAppDuties::standard(): keeping the sync
// controller alive for the run, telling the root about sign-outs and the merge prompt, stopping
// sync when the account leaves the signed-in state, and asking the merge choice.

#include "platform/state/provider_container.h"

#include <QCoroTask>

#include <vector>

namespace orvane {

class OrvaneAppController;

/// Keeps the sync controller and settings sync alive, in this order, without rebuilding anything
/// on their changes.
std::vector<Subscription> keepSyncAlive(ProviderContainer &container);
/// Reports each change of the signed-in flag and of the merge prompt to `root`.
std::vector<Subscription> watchAccountForRoot(ProviderContainer &container, OrvaneAppController &root);
/// Ends sync at once.
void stopSync(ProviderContainer &container);
/// Asks the merge choice, hands the answer to sync without waiting, and for "discard local"
/// tells the user where the notes went.
void openMergeChoice(ProviderContainer &container);
/// The same as a task, for tests; completes once the answer has been handed over.
QCoro::Task<void> askMergeChoice(ProviderContainer &container);

} // namespace orvane
