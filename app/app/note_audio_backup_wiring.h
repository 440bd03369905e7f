#pragma once

// Fills the note actions' recording-backup hook from the recording backup controller, so that
// "Delete audio" removes the account's copy, its restored copies in the audio cache, and lets the
// backup run again. Start-up gives the application's container this override.
//
//   overrides.push_back(noteAudioBackupFromController());

#include "platform/state/provider_container.h"

namespace orvane {

/// noteAudioBackupProvider answered by the container's audioBackupControllerProvider.
Override noteAudioBackupFromController();

} // namespace orvane
