#include "core/app/pending_preferences.h"

#include <utility>

namespace orvane {

PendingPreferences::PendingPreferences(QCoro::Task<std::shared_ptr<Preferences>> opening)
{
    // Not awaited: the opening finishes on its own and then runs the queue.
    open(std::move(opening), m_state);
}

QCoro::Task<void> PendingPreferences::open(QCoro::Task<std::shared_ptr<Preferences>> opening,
                                           std::shared_ptr<State> state)
{
    try {
        state->store = co_await opening;
    } catch (...) {
        state->store.reset();
    }
    // Actions that the queued ones give in turn still queue, so they run after them, in order.
    while (!state->queue.empty()) {
        auto queued = std::exchange(state->queue, {});
        for (const Action &action : queued)
            apply(*state, action);
    }
    state->settled = true;
}

void PendingPreferences::run(Action action)
{
    if (!m_state->settled) {
        m_state->queue.push_back(std::move(action));
        return;
    }
    apply(*m_state, action);
}

void PendingPreferences::apply(State &state, const Action &action)
{
    try {
        action(state.store.get());
    } catch (...) {
        // The controller keeps its value; a store that fails is not the user's concern.
    }
}

} // namespace orvane
