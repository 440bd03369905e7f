#pragma once

// The capture settings in the state container. The controller keeps the settings and their
// store; this notifier owns it and republishes each of its values, so that providers can watch
// the settings (or one field of them through a selection) and screens reach the setters through
// `controller()`.

#include "core/app/capture_settings_controller.h"
#include "core/app/preferences_provider.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace orvane {

class CaptureSettingsNotifier : public Notifier<CaptureSettings>
{
public:
    CaptureSettingsNotifier() = default;

    /// The settings in force; the first build creates the controller, which starts reading the
    /// stored values from the preference store.
    CaptureSettings build(Ref &ref) override;

    /// The controller, for its setters. Throws ProviderStateException before the first build.
    CaptureSettingsController &controller();

private:
    /// The preference store once it has opened, kept alive for the controller's writes.
    std::shared_ptr<std::shared_ptr<Preferences>> m_preferences = std::make_shared<std::shared_ptr<Preferences>>();
    std::unique_ptr<CaptureSettingsController> m_controller;
    Subscription m_changes;
};

/// The capture settings and their controller.
inline const auto captureSettingsProvider = NotifierProvider<CaptureSettingsNotifier>(QStringLiteral("captureSettings"));

} // namespace orvane
