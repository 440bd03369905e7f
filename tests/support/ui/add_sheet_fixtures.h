#pragma once

// The add sheet over the demo library, for ui_shot (registered in ui_fixtures.cpp).

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The demo library with the add sheet the library screen opens: Write, Record, Import and New
/// notebook.
void addSheetFixture(UiFixtureContext &context, const UiFixture &demo);

/// The same sheet on its Import page.
void addSheetImportFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
