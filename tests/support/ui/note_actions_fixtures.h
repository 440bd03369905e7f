#pragma once

// The note menu, the find-and-replace dialog and the version history over the demo library, for
// ui_shot (registered in ui_fixtures.cpp).

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// "A morning on the north shore" (with a kept recording) open, its note menu showing.
void noteMenuFixture(UiFixtureContext &context, const UiFixture &demo);

/// The find-and-replace dialog over the demo note, "shore" typed with "coast" as its replacement.
void findReplaceFixture(UiFixtureContext &context, const UiFixture &demo);

/// The demo note with four saved versions (today, yesterday, earlier, in the other style); meant
/// for the route "/note/prose-1/versions".
void versionsFixture(UiFixtureContext &context, const UiFixture &demo);

/// The same with yesterday's version open in its side panel.
void versionPreviewFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
