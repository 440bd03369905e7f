#pragma once

// The persisted theme mode. A change is published at once and written afterwards; the store
// never makes the user wait and its failures are never shown. A change made while the stored
// mode is still loading wins over it.

#include "core/app/pending_preferences.h"
#include "core/app/theme_mode.h"
#include "platform/state/provider_container.h"

#include <memory>
#include <optional>

namespace orvane {

/// Preference key of the theme mode: "system", "light" or "dark".
inline constexpr char16_t kThemeModeKey[] = u"theme_mode";

class ThemeModeController : public Notifier<ThemeMode>
{
public:
    /// With an `initial` mode (start-up's pre-read) nothing is read; without one the state
    /// starts dark and the stored mode is loaded in the background.
    explicit ThemeModeController(std::optional<ThemeMode> initial = std::nullopt);
    ~ThemeModeController() override;

    ThemeMode build(Ref &ref) override;

    /// The stored mode; dark when the key is absent, names no mode or cannot be read.
    static ThemeMode readStored(const Preferences &preferences);
    /// Publishes `mode`, then stores its name.
    void set(ThemeMode mode);

private:
    PendingPreferences &store(Ref &ref);

    std::optional<ThemeMode> m_initial;
    std::unique_ptr<PendingPreferences> m_store;
    bool m_touched = false;
    // Lets a load that finishes after this controller is gone notice it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

inline const auto themeModeProvider = NotifierProvider<ThemeModeController>(QStringLiteral("themeMode"));

} // namespace orvane
