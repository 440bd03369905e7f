#pragma once

// The preference store as a controller sees it while the store opens. Every read and write goes
// through `run`: actions wait for the store and then run in the order they were given, so a
// write made at start-up is never overtaken by an earlier one. Failures never reach the caller:
// a store that fails to open hands the actions no store, and an action that throws is dropped,
// which leaves the controller's in-memory value in force.

#include "platform/prefs/preferences.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace orvane {

class PendingPreferences
{
public:
    /// One read or write; `store` is null when the store could not be opened.
    using Action = std::function<void(Preferences *store)>;

    /// Starts waiting for `opening`.
    explicit PendingPreferences(QCoro::Task<std::shared_ptr<Preferences>> opening);
    PendingPreferences(const PendingPreferences &) = delete;
    PendingPreferences &operator=(const PendingPreferences &) = delete;

    /// Runs `action` once the store has opened (at once when it has), after every action given
    /// before. Exceptions from the action are swallowed.
    void run(Action action);
    /// Whether the store has opened or failed to.
    bool settled() const { return m_state->settled; }

private:
    // Shared with the opening, which may outlive the owner of this object.
    struct State {
        std::shared_ptr<Preferences> store;
        bool settled = false;
        std::vector<Action> queue;
    };

    static QCoro::Task<void> open(QCoro::Task<std::shared_ptr<Preferences>> opening, std::shared_ptr<State> state);
    static void apply(State &state, const Action &action);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace orvane
