#pragma once

// The application's one note repository. Its provider opens the store (with recovery), then runs
// the start-up chores in a fixed order before any screen sees the repository: seed the default
// notebook, salvage the audio of interrupted recordings, then prune the placeholders that kept
// nothing (salvage first, so that a note whose audio was rescued is not pruned). The daily
// tombstone vacuum and the media and print-job sweeps start afterwards and run on their own.

#include "core/data/notes/note_repository.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orvane {

class Preferences;

namespace detail {
QCoro::Task<std::shared_ptr<NoteRepository>> loadNoteRepository(Ref &ref);
}

/// The opened repository, for the whole run. Fails when the key, the node id, the path or the
/// open fail (every read provider then fails with it), or when a start-up chore fails. The
/// database is closed when the provider is disposed; the repository value keeps the database
/// object alive for whoever still holds it, and its calls fail once it is closed.
inline const auto noteRepositoryProvider
    = FutureProvider<std::shared_ptr<NoteRepository>>(QStringLiteral("noteRepository"), &detail::loadNoteRepository);

/// Runs NoteRepository::vacuumTombstones at most once per 24 hours, counted from its last
/// success, and gives its count; 0 when the gate is closed or the vacuum failed (the gate then
/// stays open for the next call). Start-up calls it without `pushedThroughMicros` when no sync
/// account is stored; sync passes the time of the last clock value it pushed. Never throws.
QCoro::Task<int> maybeVacuumTombstones(std::shared_ptr<NoteRepository> repository,
                                       std::shared_ptr<Preferences> preferences,
                                       std::optional<qint64> pushedThroughMicros = std::nullopt);

} // namespace orvane
