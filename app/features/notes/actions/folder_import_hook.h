#pragma once

// Where the add sheet's "Folder" entry goes: the import of a folder of Markdown and text files as
// a new notebook. The folder import fills this in; until then the entry says it is not available.

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>

namespace orvane {

/// Asks for a folder and imports it as a new notebook, reporting progress and the outcome itself.
/// `view` is the view that asked (none: the app's root); the import goes on without it.
QCoro::Task<void> importDirectoryAsNotebook(ProviderContainer &container, QObject *view);

} // namespace orvane
