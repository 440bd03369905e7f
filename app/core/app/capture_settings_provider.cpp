#include "core/app/capture_settings_provider.h"

#include <utility>

namespace orvane {

namespace {

// Hands the opened store to the controller and keeps it in `holder`, which outlives the
// controller's writes.
QCoro::Task<Preferences *> keepPreferences(QCoro::Task<std::shared_ptr<Preferences>> opening,
                                           std::shared_ptr<std::shared_ptr<Preferences>> holder)
{
    *holder = co_await opening;
    co_return holder->get();
}

} // namespace

CaptureSettings CaptureSettingsNotifier::build(Ref &)
{
    if (!m_controller) {
        // The controller asks for the store once, right away, while this build runs.
        m_controller = std::make_unique<CaptureSettingsController>([this, holder = m_preferences]() {
            auto opening = ref().readFuture(preferencesProvider);
            return keepPreferences(std::move(opening), holder);
        });
        m_changes = m_controller->listen([this](const CaptureSettings &settings) { setState(settings); });
    }
    return m_controller->state();
}

CaptureSettingsController &CaptureSettingsNotifier::controller()
{
    if (!m_controller)
        throw ProviderStateException(QStringLiteral("The capture settings have not been built."));
    return *m_controller;
}

} // namespace orvane
