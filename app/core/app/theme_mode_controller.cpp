/*
 * Publishes the initial mode or dark at once; without an initial mode, a stored one then replaces
 * dark unless a choice came first. With an initial mode, preferences are not requested until the
 * first set().
 */
#include "core/app/theme_mode_controller.h"

#include "core/app/preferences_provider.h"

namespace orvane {

ThemeModeController::ThemeModeController(std::optional<ThemeMode> initial)
    : m_initial(initial)
{
}

ThemeModeController::~ThemeModeController() = default;

ThemeMode ThemeModeController::build(Ref &ref)
{
    if (m_initial)
        return *m_initial;
    const std::weak_ptr<bool> alive = m_alive;
    store(ref).run([this, alive](Preferences *preferences) {
        // A choice made while the store opened wins over the stored value.
        if (preferences && !alive.expired() && !m_touched)
            setState(readStored(*preferences));
    });
    return ThemeMode::dark;
}

ThemeMode ThemeModeController::readStored(const Preferences &preferences)
{
    try {
        if (const auto name = preferences.getString(QString::fromUtf16(kThemeModeKey)))
            return enumByName<ThemeMode>(*name).value_or(ThemeMode::dark);
    } catch (...) {
    }
    return ThemeMode::dark;
}

void ThemeModeController::set(ThemeMode mode)
{
    if (!mounted())
        return;
    // Set before publishing, so a load still pending finds the choice and leaves it alone.
    m_touched = true;
    setState(mode);
    // The name is captured by value, so this write needs nothing from the controller when it runs.
    store(ref()).run([name = enumName(mode)](Preferences *preferences) {
        if (preferences)
            preferences->setString(QString::fromUtf16(kThemeModeKey), name);
    });
}

PendingPreferences &ThemeModeController::store(Ref &ref)
{
    // build() and set() share this one object, so preferences are requested only once per
    // controller.
    if (!m_store)
        m_store = std::make_unique<PendingPreferences>(ref.readFuture(preferencesProvider));
    return *m_store;
}

} // namespace orvane
