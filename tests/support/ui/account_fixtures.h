#pragma once

// The account pages over the demo library, for ui_shot (registered in ui_fixtures.cpp).

#include "support/ui/ui_scene.h"

namespace orvane::test {

/// The sign-in page in create mode at its code step, a code having been sent to an address by a
/// local stand-in for the account service; the resend countdown runs.
void codeStepFixture(UiFixtureContext &context, const UiFixture &demo);

/// The recovery-key page right after an account was created, with a key.
void recoveryKeySignupFixture(UiFixtureContext &context, const UiFixture &demo);

/// On "/settings" in the two-pane layout: the change-password page in the settings pane, over the
/// account settings.
void changePasswordPaneFixture(UiFixtureContext &context, const UiFixture &demo);

/// The delete-account page with a password typed, the box ticked and the failure of a deletion
/// tried while signed out on the error line.
void deleteFailedFixture(UiFixtureContext &context, const UiFixture &demo);

} // namespace orvane::test
