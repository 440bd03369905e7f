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

/// The demo library with cloud processing on and agreed, this month's usage at 2.5 of 10 hours,
/// the base speech model present and the first of two GPUs chosen: for "/settings/ai", or the
/// AI pane on "/settings".
void aiCloudOnFixture(UiFixtureContext &context, const UiFixture &demo);

/// The AI pane on "/settings" (two-pane layout) with the language-model picker open over it:
/// Gemma4 E2B installed and in use, Gemma4 E4B downloading at 42 %.
void modelPickerFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
