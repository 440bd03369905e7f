#pragma once

// The persisted text scale: a factor on every text size, kept within 0.85..1.4. A change is
// published at once and written afterwards; store failures are never shown. A change made while
// the stored scale is still loading wins over it.

#include "core/app/pending_preferences.h"
#include "platform/state/provider_container.h"

#include <memory>
#include <optional>

namespace orvane {

/// Preference key of the text scale (a double).
inline constexpr char16_t kTextScaleKey[] = u"text_scale";
inline constexpr double kTextScaleMin = 0.85;
inline constexpr double kTextScaleMax = 1.4;
inline constexpr double kTextScaleDefault = 1.0;

/// `scale` limited to 0.85..1.4; a value that is not a number counts as the default.
double clampTextScale(double scale);

class TextScaleController : public Notifier<double>
{
public:
    /// With an `initial` scale (start-up's pre-read) nothing is read; without one the state
    /// starts at 1.0 and the stored scale is loaded in the background.
    explicit TextScaleController(std::optional<double> initial = std::nullopt);
    ~TextScaleController() override;

    double build(Ref &ref) override;

    /// The stored scale, limited to 0.85..1.4; 1.0 when absent, not a number or unreadable.
    static double readStored(const Preferences &preferences);
    /// Limits `scale` to 0.85..1.4, publishes it, then stores it.
    void set(double scale);

private:
    PendingPreferences &store(Ref &ref);

    std::optional<double> m_initial;
    std::unique_ptr<PendingPreferences> m_store;
    bool m_touched = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

inline const auto textScaleProvider = NotifierProvider<TextScaleController>(QStringLiteral("textScale"));

} // namespace orvane
