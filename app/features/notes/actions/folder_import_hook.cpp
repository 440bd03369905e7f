#include "features/notes/actions/folder_import_hook.h"

#include "core/widgets/toast_service.h"

namespace orvane {

QCoro::Task<void> importDirectoryAsNotebook(ProviderContainer &, QObject *)
{
    // STAND-IN until the folder import exists: say so rather than do nothing.
    showOrvaneToast(QStringLiteral("Importing a folder is not available yet."));
    co_return;
}

} // namespace orvane
