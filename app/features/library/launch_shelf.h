#pragma once

// Opening the start-up notebook over the library, once per process: the first library screen
// that reaches its first frame asks the launch preferences for the notebook to start in and
// pushes it, so that Back returns to the library. Later library screens (after navigation, after
// a change of layout) never open it again, and a start that found nothing to open does not try
// again later in that run.

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace orvane {

/// Whether a library screen has already started opening the launch target in this process.
bool launchShelfHandled();

/// Forgets that the launch target was handled, so that a test can start over.
void resetLaunchShelfForTesting();

/// Pushes "/notebook/<id>" for the launch target when there is one: "all" at once, another id
/// only while a live notebook has it. Nothing is pushed once `view` (the library) is gone.
QCoro::Task<void> maybeOpenLaunchShelf(ProviderContainer &container, QPointer<QObject> view);

} // namespace orvane
