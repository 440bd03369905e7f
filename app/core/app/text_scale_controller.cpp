/*
 * Publishes a text scale from one of three sources: the initial value, a stored one that arrives
 * later, or a user's choice. Loading and saving go through one lazily made PendingPreferences, and
 * the touched flag stops a late load from replacing a choice.
 */
#include "core/app/text_scale_controller.h"

#include "core/app/preferences_provider.h"

#include <algorithm>
#include <cmath>

namespace orvane {

double clampTextScale(double scale)
{
    // Clamping cannot catch NaN, as its comparisons are all false; 2.0 becomes 1.4 and 0.5 becomes
    // 0.85.
    if (std::isnan(scale))
        return kTextScaleDefault;
    return std::clamp(scale, kTextScaleMin, kTextScaleMax);
}

TextScaleController::TextScaleController(std::optional<double> initial)
    : m_initial(initial ? std::optional<double>(clampTextScale(*initial)) : std::nullopt)
{
}

TextScaleController::~TextScaleController() = default;

double TextScaleController::build(Ref &ref)
{
    if (m_initial)
        return *m_initial;
    // The callback tests this before it reads a member, since the controller may be gone by then.
    const std::weak_ptr<bool> alive = m_alive;
    store(ref).run([this, alive](Preferences *preferences) {
        // A choice made while the store opened wins over the stored value.
        if (preferences && !alive.expired() && !m_touched)
            setState(readStored(*preferences));
    });
    return kTextScaleDefault;
}

double TextScaleController::readStored(const Preferences &preferences)
{
    try {
        if (const auto scale = preferences.getDouble(QString::fromUtf16(kTextScaleKey)))
            return clampTextScale(*scale);
    } catch (...) {
    }
    return kTextScaleDefault;
}

void TextScaleController::set(double scale)
{
    if (!mounted())
        return;
    m_touched = true;
    const double clamped = clampTextScale(scale);
    setState(clamped);
    store(ref()).run([clamped](Preferences *preferences) {
        if (preferences)
            preferences->setDouble(QString::fromUtf16(kTextScaleKey), clamped);
    });
}

PendingPreferences &TextScaleController::store(Ref &ref)
{
    // The first caller starts the read; with an initial scale that is the first set().
    if (!m_store)
        m_store = std::make_unique<PendingPreferences>(ref.readFuture(preferencesProvider));
    return *m_store;
}

} // namespace orvane
