#pragma once

// The note editor over the demo library, for ui_shot (registered in ui_fixtures.cpp).

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The editor of a new note as a page ("/compose"), the body focused so the format bar shows.
void editorNewFixture(UiFixtureContext &context, const UiFixture &demo);

/// The same page with the formatting help open.
void editorHelpFixture(UiFixtureContext &context, const UiFixture &demo);

/// The two-pane layout with the demo's prose note in the pane's editor, the body focused.
void editorPaneFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
