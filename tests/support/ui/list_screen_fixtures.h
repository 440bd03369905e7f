#pragma once

// The search and Trash screens over the demo library, for ui_shot (registered in ui_fixtures.cpp).

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The demo library with more notes about the shore; "/search" with "shore" typed and the
/// second result opened (in the reading pane when the layout has two panes).
void searchResultsFixture(UiFixtureContext &context, const UiFixture &demo);

/// The demo library with a notebook, a folder and notes of several ages in the Trash, on "/trash"
/// (in the settings pane when the scene opens on a settings route of the two-pane layout).
void trashMixedFixture(UiFixtureContext &context, const UiFixture &demo);

/// The demo library with nothing in the Trash, shown as trash-mixed shows it.
void trashEmptyFixture(UiFixtureContext &context, const UiFixture &demo);

/// The demo's "Field notes" in a reorder run of its manual note order, the bar at the bottom.
void notebookReorderFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
