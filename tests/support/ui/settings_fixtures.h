#pragma once

// The settings pages over the demo library, for ui_shot (registered in ui_fixtures.cpp).

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The demo library with a recording limit of two hours, segments of 30 s and a chosen
/// microphone, for "/settings/capture".
void capture7200Fixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
