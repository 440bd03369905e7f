#include "core/data/note_repository_provider.h"

#include "core/app/preferences_provider.h"
#include "core/app/run_detached.h"
#include "core/data/media_sweep.h"
#include "core/data/store_providers.h"
#include "core/data/tombstone_vacuum_gate.h"
#include "core/media/source_audio_recovery.h"
#include "core/sync/sync_store.h"
#include "platform/prefs/preferences.h"

namespace orvane {

namespace {

// The database and the repository over it, in one allocation: the provider's value aliases the
// repository, so whoever holds it also keeps the database object alive.
struct OpenStore {
    explicit OpenStore(std::unique_ptr<OrvaneDatabase> opened)
        : database(std::move(opened))
        , repository(*database)
    {
    }
    std::unique_ptr<OrvaneDatabase> database;
    NoteRepository repository;
};

// Runs detached; the parameter keeps the store alive until the close has run.
QCoro::Task<void> closeStore(std::shared_ptr<OpenStore> store)
{
    try {
        auto closing = store->database->close();
        co_await closing;
    } catch (...) {
    }
}

// Runs detached; holding the repository keeps it alive for as long as the sweep runs.
QCoro::Task<int> sweepMediaOf(std::shared_ptr<NoteRepository> repository, std::shared_ptr<Preferences> preferences)
{
    auto sweeping = repository->maybeSweepMediaFiles(std::move(preferences));
    co_return co_await sweeping;
}

} // namespace

namespace detail {

QCoro::Task<std::shared_ptr<NoteRepository>> loadNoteRepository(Ref &ref)
{
    auto opening = openNoteDatabase(ref);
    std::unique_ptr<OrvaneDatabase> database = co_await opening;
    auto store = std::make_shared<OpenStore>(std::move(database));
    ref.onDispose([store] { runDetached(closeStore(store)); });
    std::shared_ptr<NoteRepository> repository(store, &store->repository);

    // One after another, in this order: pruning must see the recordings the salvage rescued.
    auto seeding = repository->ensureSeeded();
    co_await seeding;
    auto salvaging = recoverPendingSourceAudio(*repository);
    co_await salvaging;
    auto pruning = repository->pruneDeadPendingNotes();
    co_await pruning;

    // Upkeep that no screen waits for and whose failures never fail the opening. A signed-in
    // device vacuums after its sync passes instead, so that no tombstone goes before the account
    // has it. The daily gates need the preference store; without it they wait for the next start.
    std::shared_ptr<Preferences> preferences;
    try {
        auto reading = ref.readFuture(preferencesProvider);
        preferences = co_await reading;
    } catch (...) {
    }
    if (preferences) {
        if (!SyncStore::hasAccount(*preferences))
            runDetached(maybeVacuumTombstones(repository, preferences));
        runDetached(sweepMediaOf(repository, preferences));
    }
    runDetached(sweepPrintJobs());

    co_return repository;
}

} // namespace detail

QCoro::Task<int> maybeVacuumTombstones(std::shared_ptr<NoteRepository> repository,
                                       std::shared_ptr<Preferences> preferences,
                                       std::optional<qint64> pushedThroughMicros)
{
    // The gate keeps the repository (and its database) alive in this frame while it runs.
    TombstoneVacuum vacuum = [repository, pushedThroughMicros] {
        return repository->vacuumTombstones(pushedThroughMicros);
    };
    auto gating = runTombstoneVacuumGate(std::move(preferences), std::move(vacuum));
    co_return co_await gating;
}

} // namespace orvane
