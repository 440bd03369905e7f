#pragma once

// Scenes of the library screen over the demo library.

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The demo's notebooks in a reorder run of their manual order, the bar at the bottom.
void libraryReorderFixture(UiFixtureContext &context, const UiFixture &demo);

/// The library with a transcription-model download at 42 % and the language model waiting.
void downloadQueuedFixture(UiFixtureContext &context, const UiFixture &demo);

/// The library on a first run without the models: the offer to download them is open.
void modelPromptFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
