#pragma once

// The account, about and feedback settings pages and the update banner over the demo library,
// for ui_shot (registered in ui_fixtures.cpp). On "/settings" in the two-pane layout the settings
// pages open in the settings pane; elsewhere the scene shows the route it was asked for.

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// Signed in as maya@example.org, synced two minutes ago, recordings backed up, images uploading.
void accountSignedInFixture(UiFixtureContext &context, const UiFixture &demo);

/// A newer package (1.5.0) ready to install: the library's update banner offers the restart.
void updateReadyFixture(UiFixtureContext &context, const UiFixture &demo);

/// A portable copy whose launch check found 1.5.0 on a release host on 127.0.0.1, offered with a
/// toast on an earlier launch: the about page offers the download, with the news dot.
void aboutPortableAvailableFixture(UiFixtureContext &context, const UiFixture &demo);

/// Signed in, with a bug report typed and the log ticked.
void feedbackFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
