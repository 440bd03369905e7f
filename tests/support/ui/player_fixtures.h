#pragma once

// The note player's bars, the capture mini bar, the note's audio section and the capture
// statistics panel over the demo library, for ui_shot (registered in ui_fixtures.cpp).

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The demo note's recording loaded in the player at 01:05 of 12:40, in the mini bar.
void playerMiniFixture(UiFixtureContext &context, const UiFixture &demo);
/// The same in the full controls, at 1.25×.
void playerFullFixture(UiFixtureContext &context, const UiFixture &demo);
/// A recording two minutes in whose screen was left: the recording mini bar.
void miniBarRecordingFixture(UiFixtureContext &context, const UiFixture &demo);
/// The demo note with a kept recording too large for the running backup: the pill and its badge.
void audioSectionBadgeFixture(UiFixtureContext &context, const UiFixture &demo);
/// The capture statistics panel of an on-device capture.
void captureStatsFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
