// The sync controller's passes: the choice between the first sync and a later pass, the merge
// choice and its application, and the tombstone vacuum that follows a pass.

#include "core/sync/sync_controller.h"

#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/sync/account_controller.h"
#include "core/sync/merge_prompt_controller.h"
#include "platform/time/clock.h"

#include <QSet>

#include <utility>

namespace orvane {

namespace {

QStringList notebookIds(const QList<Notebook> &notebooks)
{
    QStringList ids;
    ids.reserve(notebooks.size());
    for (const Notebook &notebook : notebooks)
        ids.append(notebook.id);
    return ids;
}

} // namespace

QCoro::Task<int> SyncController::_runSync(std::shared_ptr<SyncService> service)
{
    const auto self = shared_from_this();
    SyncStore &store = service->store();
    NoteRepository &repo = service->repo();
    if (store.firstSyncDone()) {
        auto passing = service->syncNow();
        const int count = co_await passing;
        co_return count;
    }

    // The first sync. The local ids persist, so an interrupted first sync (or a restart while the
    // choice is pending) decides over the same notebooks next time.
    QStringList localIds;
    if (const auto stored = store.firstSyncLocalIds()) {
        localIds = *stored;
    } else {
        auto listing = repo.getNotebooks();
        const QList<Notebook> notebooks = co_await listing;
        localIds = notebookIds(notebooks);
        store.setFirstSyncLocalIds(localIds);
    }
    if (store.lastPulledCursor() == 0) {
        auto restoring = service->bootstrapFromSnapshot();
        co_await restoring;
    }
    auto pulling = service->pull(true);
    const int count = co_await pulling;

    auto listing = repo.getNotebooks();
    const QList<Notebook> after = co_await listing;
    const QSet<QString> local(localIds.cbegin(), localIds.cend());
    bool accountBroughtNotebooks = false;
    for (const Notebook &notebook : after)
        accountBroughtNotebooks = accountBroughtNotebooks || !local.contains(notebook.id);

    if (!accountBroughtNotebooks) {
        auto pushing = service->push(service->restoredOwnHlc());
        co_await pushing;
        store.completeFirstSync();
        co_return count;
    }
    auto checking = repo.hasNotesInNotebooks(localIds);
    const bool localNotes = co_await checking;
    if (!localNotes) {
        auto removing = repo.removeNotebooks(localIds);
        co_await removing;
        auto pushing = service->push(service->restoredOwnHlc());
        co_await pushing;
        store.completeFirstSync();
        co_return count + 1;
    }
    _requestMerge(localIds);
    co_return count;
}

void SyncController::_requestMerge(const QStringList &localIds)
{
    m_pendingLocalIds = localIds;
    m_mergePending = true;
    if (mounted())
        ref().notifier(mergePromptProvider).show();
}

QCoro::Task<void> SyncController::resolveMerge(MergeStrategy strategy)
{
    const auto self = shared_from_this();
    const std::optional<QStringList> localIds = std::exchange(m_pendingLocalIds, std::nullopt);
    m_mergePending = false;
    if (!mounted())
        co_return;
    ref().notifier(mergePromptProvider).hide();
    const std::shared_ptr<SyncService> service = m_service;
    if (!service || !localIds || !ref().read(accountControllerProvider).isSignedIn())
        co_return;

    m_running = true;
    setState(_status(SyncPhase::syncing, std::nullopt, !m_hadPass));
    bool succeeded = false;
    try {
        auto applying = _applyMerge(service, strategy, *localIds);
        co_await applying;
        succeeded = true;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (mounted() && m_service == service)
            setState(_status(SyncPhase::error, failureText(failure)));
    }
    m_running = false;
    if (!succeeded || !mounted() || m_service != service)
        co_return;
    m_lastSyncedMicros = Clock::current().nowMicros();
    _refreshNotes();
    setState(_status(SyncPhase::idle));
    // Whatever remains (the other devices' newer changes, the rerun a trigger asked for) comes
    // with an ordinary pass.
    auto syncing = syncNow();
    co_await syncing;
}

QCoro::Task<void> SyncController::_applyMerge(std::shared_ptr<SyncService> service, MergeStrategy strategy,
                                              QStringList localIds)
{
    NoteRepository &repo = service->repo();
    switch (strategy) {
    case MergeStrategy::autoMerge: {
        auto merging = repo.autoMergeOnSignIn(localIds);
        co_await merging;
        break;
    }
    case MergeStrategy::keepSeparate: {
        auto renaming = repo.keepSyncedSeparate(localIds);
        co_await renaming;
        break;
    }
    case MergeStrategy::discardLocal: {
        auto discarding = repo.discardLocalNotes(localIds);
        co_await discarding;
        break;
    }
    }
    service->store().completeFirstSync();
    // Without skipOwnRowsThrough: the strategy's own edits must go up too.
    auto pushing = service->push();
    co_await pushing;
}

void SyncController::_startVacuum(const std::shared_ptr<SyncService> &service)
{
    if (!m_hadPass || !m_preferences || !m_repo)
        return;
    std::optional<Hlc> pushed;
    try {
        pushed = service->store().lastPushedHlc();
    } catch (const std::exception &) {
        // A damaged watermark only means no vacuum: the records stay until one can be proven sent.
        return;
    }
    if (!pushed)
        return;
    runDetached(_vacuumThenSnapshot(service, m_repo, m_preferences, pushed->micros()));
}

QCoro::Task<void> SyncController::_vacuumThenSnapshot(std::shared_ptr<SyncService> service,
                                                      std::shared_ptr<NoteRepository> repo,
                                                      std::shared_ptr<Preferences> preferences,
                                                      qint64 pushedThroughMicros)
{
    const auto self = shared_from_this();
    auto vacuuming = maybeVacuumTombstones(std::move(repo), std::move(preferences),
                                           pushedThroughMicros);
    const int removed = co_await vacuuming;
    if (removed < 1)
        co_return;
    // Other devices restoring later must not bring the removed records back from an old snapshot.
    auto writing = service->_maybeWriteSnapshot();
    co_await writing;
}

} // namespace orvane
