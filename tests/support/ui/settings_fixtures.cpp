#include "support/ui/settings_fixtures.h"

#include "core/app/capture_settings_controller.h"
#include "core/app/launch_preferences_controller.h"
#include "platform/prefs/preferences.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include "support/ui/qml_harness.h"

#include <QTest>

namespace orvane::test {

namespace {

// Opens `pane` in the settings pane when the scene shows "/settings" in the two-pane layout.
void afterDemoShowPane(UiFixtureContext &context, const UiFixture &demo, SettingsPane pane)
{
    demo(context);
    context.afterLoad = [opened = context.afterLoad, pane](QmlHarness &ui) {
        opened(ui);
        ProviderContainer &container = ui.container();
        if (container.read(routerProvider)->location() != u"/settings" || !isExpanded(container))
            return;
        container.notifier(settingsPaneProvider).open(pane);
        // Let the pane's view be made and drawn.
        QTest::qWait(500);
        ui.settle();
    };
}

} // namespace

void capture7200Fixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoShowPane(context, demo, SettingsPane::capture);
    Preferences &preferences = *context.preferences;
    preferences.setInt(QString::fromUtf16(CaptureSettingsKeys::maxRecordingSeconds), 7200);
    preferences.setInt(QString::fromUtf16(CaptureSettingsKeys::segmentSeconds), 30);
    preferences.setString(QString::fromUtf16(CaptureSettingsKeys::micDeviceId),
                          QStringLiteral("alsa_input.usb-desk-microphone"));
    preferences.setString(QString::fromUtf16(CaptureSettingsKeys::micDeviceLabel), QStringLiteral("Desk microphone"));
}

void generalPaneFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoShowPane(context, demo, SettingsPane::general);
    Preferences &preferences = *context.preferences;
    preferences.setString(QString::fromUtf16(kLaunchShelfKey), QStringLiteral("specificNotebook"));
    preferences.setString(QString::fromUtf16(kLaunchSpecificNotebookKey), QStringLiteral("field-notes"));
}

} // namespace orvane::test
