#pragma once

// Where the notebook and folder menus send their "Export…" entries (export_actions.h has the
// steps behind them).

#include "core/data/notes/folder.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace orvane {

/// The notebook export dialog with `notebookId` ticked, then the export; "No notebooks to
/// export." when there is none. With a `view` (the asking screen), nothing opens once it is gone.
QCoro::Task<void> showNotebookExportSheet(ProviderContainer &container, QString notebookId, QObject *view = nullptr);

/// The folder export dialog, then the export of the folder with everything inside it.
QCoro::Task<void> showFolderExportSheet(ProviderContainer &container, Folder folder, QObject *view = nullptr);

} // namespace orvane
