#pragma once

// The application root's backup duties, filled into OrvaneAppDuties::standard(): keeping the
// recording and image backup controllers alive for the run and stopping them when the account
// leaves the signed-in state.

#include "platform/state/provider_container.h"

#include <vector>

namespace orvane {

/// Keeps the recording backup and then the image backup alive, without rebuilding anything on
/// their changes.
std::vector<Subscription> keepBackupsAlive(ProviderContainer &container);
/// Ends recording backup at once.
void stopRecordingBackup(ProviderContainer &container);
/// Ends image backup at once; the fetch hook is removed.
void stopImageBackup(ProviderContainer &container);

} // namespace orvane
