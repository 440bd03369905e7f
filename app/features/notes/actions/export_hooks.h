#pragma once

// Where the notebook and folder menus send their "Export…" entries. The export sheets fill these
// in; until then an entry does nothing.

#include "core/data/notes/folder.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

namespace orvane {

/// Exports the notebook `notebookId` (the export sheet of a notebook).
QCoro::Task<void> showNotebookExportSheet(ProviderContainer &container, QString notebookId);

/// Exports the folder with its subtree (the export sheet of a folder).
QCoro::Task<void> showFolderExportSheet(ProviderContainer &container, Folder folder);

} // namespace orvane
