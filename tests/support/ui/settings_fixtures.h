#pragma once

// The settings pages over the demo library, for ui_shot (registered in ui_fixtures.cpp). On
// "/settings" in the two-pane layout each opens its page in the settings pane; elsewhere the scene
// shows the route it was asked for.

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The demo library with a recording limit of two hours, segments of 30 s and a chosen
/// microphone: for "/settings/capture", or the capture pane on "/settings".
void capture7200Fixture(UiFixtureContext &context, const UiFixture &demo);

/// The demo library with "Field notes" as the start-up notebook: for "/settings/general", or the
/// general pane on "/settings".
void generalPaneFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
