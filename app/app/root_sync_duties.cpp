/*
 * Connects the sync, settings and account providers to the application root. The watchers remember
 * the last value of each flag, so that the root gets the old and the new value together. The merge
 * question runs as a detached task that waits for the dialog and then starts the merge without
 * waiting for it.
 */
#include "app/root_sync_duties.h"

#include "app/orvane_app_controller.h"
#include "core/app/run_detached.h"
#include "core/sync/account_controller.h"
#include "core/sync/merge_prompt_controller.h"
#include "core/sync/settings_sync.h"
#include "core/sync/sync_controller.h"
#include "core/widgets/toast_service.h"
#include "features/sync/merge_choice_request.h"

#include <QPointer>

#include <memory>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

std::vector<Subscription> keepSyncAlive(ProviderContainer &container)
{
    std::vector<Subscription> kept;
    kept.push_back(container.listen(syncControllerProvider, [](const SyncStatus &) {}));
    kept.push_back(container.listen(settingsSyncProvider, [](const std::monostate &) {}));
    return kept;
}

std::vector<Subscription> watchAccountForRoot(ProviderContainer &container, OrvaneAppController &root)
{
    // Turns null when the root is destroyed: a later notification still updates the remembered
    // flag but calls nothing.
    QPointer<OrvaneAppController> target(&root);
    std::vector<Subscription> listeners;
    // Read before listening, so the first report compares with the state at start-up.
    // Notifications are not filtered here: one that leaves the flag alone reaches the root as
    // true, true.
    auto signedIn = std::make_shared<bool>(container.read(accountControllerProvider).isSignedIn());
    listeners.push_back(container.listen(accountControllerProvider, [target, signedIn](const AccountState &state) {
        const bool was = *signedIn;
        *signedIn = state.isSignedIn();
        if (target)
            target->signedInChanged(was, *signedIn);
    }));
    auto prompting = std::make_shared<bool>(container.read(mergePromptProvider));
    listeners.push_back(container.listen(mergePromptProvider, [target, prompting](const bool &pending) {
        const bool was = *prompting;
        *prompting = pending;
        if (target)
            target->mergePromptChanged(was, pending);
    }));
    return listeners;
}

void stopSync(ProviderContainer &container)
{
    container.notifier(syncControllerProvider).stop();
}

// The container is held by reference while the dialog is open, so it must outlive the task.
QCoro::Task<void> askMergeChoice(ProviderContainer &container)
{
    auto asking = showMergeChoiceDialog();
    const std::optional<MergeStrategy> choice = co_await asking;
    // Without an answer, sync is told nothing.
    if (!choice)
        co_return;
    runDetached(container.notifier(syncControllerProvider).resolveMerge(*choice));
    if (*choice == MergeStrategy::discardLocal)
        showOrvaneToast(u"Local notes moved to the Trash."_s);
}

void openMergeChoice(ProviderContainer &container)
{
    runDetached(askMergeChoice(container));
}

} // namespace orvane
