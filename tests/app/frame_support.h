#pragma once

// Helpers of the application frame's tests: stores that open after a while (or fail), and the
// root view in a harness with a recording router.

#include "core/data/note_repository_provider.h"
#include "features/notes/providers/note_read_providers.h"
#include "platform/time/timers.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <vector>

namespace orvane::test {

/// A note repository provider body that finishes after `delay` on the current timers: with a
/// null repository (standing for an open store), or with `failure`.
inline FutureProvider<std::shared_ptr<NoteRepository>>::Body
storeOpeningAfter(std::chrono::milliseconds delay, std::exception_ptr failure = nullptr)
{
    return [delay, failure](Ref &) -> QCoro::Task<std::shared_ptr<NoteRepository>> {
        auto waiting = Timers::current().delay(delay);
        co_await waiting;
        if (failure)
            std::rethrow_exception(failure);
        co_return std::shared_ptr<NoteRepository>();
    };
}

/// `overrides` with the lists the library on "/" reads given as empty: the null repository of
/// storeOpeningAfter stands for an open store but cannot be read.
inline std::vector<Override> withLibraryLists(std::vector<Override> overrides)
{
    overrides.push_back(notebooksProvider.overrideWithValue({}));
    overrides.push_back(allNotesCountProvider.overrideWithValue(0));
    return overrides;
}

} // namespace orvane::test
