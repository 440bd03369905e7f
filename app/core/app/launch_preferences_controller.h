#pragma once

// The persisted start-up notebook choice. The stored values load once in the background; a
// choice the user makes before they arrive wins over them. Changes are published at once and
// written afterwards; store failures are never shown.

#include "core/app/launch_preferences.h"
#include "core/app/pending_preferences.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <optional>

namespace orvane {

/// Preference keys of the launch choice.
inline constexpr char16_t kLaunchShelfKey[] = u"launch_shelf";
inline constexpr char16_t kLaunchSpecificNotebookKey[] = u"launch_specific_notebook";
inline constexpr char16_t kLaunchLastNotebookKey[] = u"launch_last_notebook";

class LaunchPreferencesController : public Notifier<LaunchPreferences>
{
public:
    LaunchPreferencesController();
    ~LaunchPreferencesController() override;

    /// Starts at the defaults and starts loading the stored values.
    LaunchPreferences build(Ref &ref) override;

    /// The stored values; an absent or unknown shelf name reads as allNotebooks.
    static LaunchPreferences readStored(const Preferences &preferences);

    /// Publishes the new shelf, then stores its name. The user's choice from then on wins over
    /// the stored values still loading.
    void setShelf(LaunchShelf shelf);
    /// Publishes the chosen notebook, then stores it; like setShelf, it wins over the load.
    void setSpecificNotebook(const QString &notebookId);
    /// Records the notebook the user opened; the same id as the recorded one writes nothing.
    void recordLastNotebook(const QString &notebookId);
    /// Waits for the initial load, then gives the notebook to open at launch: the chosen one,
    /// the last one, or none for the shelf of notebooks (also none when unset).
    QCoro::Task<std::optional<QString>> resolveLaunchTarget();

    /// Whether the user changed the shelf or the chosen notebook in this run.
    bool touched() const { return m_touched; }

private:
    PendingPreferences &store(Ref &ref);
    void write(const char16_t *key, const QString &value);

    bool m_touched = false;
    std::unique_ptr<PendingPreferences> m_store;
    QPromise<void> m_loading;
    QFuture<void> m_loaded;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

inline const auto launchPreferencesProvider =
    NotifierProvider<LaunchPreferencesController>(QStringLiteral("launchPreferences"));

} // namespace orvane
