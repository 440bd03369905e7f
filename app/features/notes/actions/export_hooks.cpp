/*
 * Defines two-argument overloads of both sheet functions that finish without doing anything.
 */
#include "features/notes/actions/export_hooks.h"

namespace orvane {

QCoro::Task<void> showNotebookExportSheet(ProviderContainer &, QString)
{
    co_return;
}

QCoro::Task<void> showFolderExportSheet(ProviderContainer &, Folder)
{
    co_return;
}

} // namespace orvane
