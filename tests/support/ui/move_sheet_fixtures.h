#pragma once

// The move dialog over the demo library, for ui_shot (registered in ui_fixtures.cpp).

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The demo library with folders in "Field notes"; the note move of "A morning on the north
/// shore" opened at "Field notes", its root marked.
void moveSheetFixture(UiFixtureContext &context, const UiFixture &demo);

/// The demo library with "Work" in the Trash; the notebook move of "Field notes", which has
/// nowhere to go.
void moveOnlyNotebookFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
