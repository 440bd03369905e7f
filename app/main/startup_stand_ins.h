#pragma once

// Start-up calls into subsystems that are not built yet. Each stand-in does what the owning
// subsystem promises start-up, and nothing more; the issue that builds the real operation
// replaces the stand-in's one call site in AppStartupEnvironment and deletes it here.

#include <QCoroTask>
#include <QtGlobal>

namespace orvane {

/// STAND-IN for the on-device language-model runtime's initialisation: no runtime is packaged
/// yet, so there is nothing to start and it completes at once.
QCoro::Task<void> initLanguageModelRuntimeStandIn();

} // namespace orvane
