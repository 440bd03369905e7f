#pragma once

// Where the add sheet's "Folder" entry goes: the import of a folder of Markdown and text files as
// a new notebook (folder_import.h has its parts).

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>

namespace orvane {

/// Asks for a folder and imports it as a new notebook, reporting progress and the outcome through
/// the folder import's controller, then opens the notebook. `view` is the view that asked (none:
/// the app's root); the import goes on without it. A second import while one runs is refused.
QCoro::Task<void> importDirectoryAsNotebook(ProviderContainer &container, QObject *view);

} // namespace orvane
