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

/// STAND-IN for SyncApi::loadClientBuild: this platform has no version record with a build
/// number yet, so the client build keeps its default value.
QCoro::Task<void> loadClientBuildStandIn();
/// STAND-IN for the client build that SyncApi keeps: the default value, 0.
qint64 clientBuildStandIn();

/// STAND-IN for CaptureNotifications::registerWindowsActivation: readies nothing; activating a
/// desktop notification does not bring the window forward yet.
QCoro::Task<void> registerNotificationActivationStandIn();

} // namespace orvane
