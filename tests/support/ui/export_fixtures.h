#pragma once

// The export dialog and the folder import's banner over the demo library, for ui_shot
// (registered in ui_fixtures.cpp).

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The demo library with the notebook export dialog opened from "Field notes", "Work" ticked
/// too (the other notebooks stay unticked) and the archive format chosen.
void exportDialogFixture(UiFixtureContext &context, const UiFixture &demo);

/// The demo library with the folder export dialog of the folder "Walks".
void exportFolderDialogFixture(UiFixtureContext &context, const UiFixture &demo);

/// The demo library while a folder import has handled 3 of its 7 files.
void folderImportRunningFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
