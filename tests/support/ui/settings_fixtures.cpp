#include "support/ui/settings_fixtures.h"

#include "core/app/capture_settings_controller.h"
#include "platform/prefs/preferences.h"

namespace orvane::test {

void capture7200Fixture(UiFixtureContext &context, const UiFixture &demo)
{
    demo(context);
    Preferences &preferences = *context.preferences;
    preferences.setInt(QString::fromUtf16(CaptureSettingsKeys::maxRecordingSeconds), 7200);
    preferences.setInt(QString::fromUtf16(CaptureSettingsKeys::segmentSeconds), 30);
    preferences.setString(QString::fromUtf16(CaptureSettingsKeys::micDeviceId),
                          QStringLiteral("alsa_input.usb-desk-microphone"));
    preferences.setString(QString::fromUtf16(CaptureSettingsKeys::micDeviceLabel), QStringLiteral("Desk microphone"));
}

} // namespace orvane::test
