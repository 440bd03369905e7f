#include "app/orvane_app_duties.h"

#include "app/root_backup_duties.h"
#include "app/root_sync_duties.h"
#include "core/app/auto_update_controller.h"
#include "core/app/run_detached.h"
#include "core/app/update_nudge_controller.h"
#include "features/notes/actions/folder_import_controller.h"
#include "router/pane_layout.h"

namespace orvane {

OrvaneAppDuties OrvaneAppDuties::standard()
{
    OrvaneAppDuties duties;
    // The subsystems that own these duties fill them here as they are built: sync, settings
    // sync, the backups, folder import and updates keep their controllers alive and react to the
    // account; the shell answers the layout question.
    duties.keepAlive = [](ProviderContainer &container) {
        std::vector<Subscription> kept = keepSyncAlive(container);
        for (Subscription &backup : keepBackupsAlive(container))
            kept.push_back(std::move(backup));
        kept.push_back(container.listen(autoUpdateControllerProvider, [](const AutoUpdateState &) {}));
        // Import progress outlives the screen that started it: the import ends on another one.
        kept.push_back(container.listen(folderImportControllerProvider, [](const FolderImportState &) {}));
        return kept;
    };
    duties.watchAccount = &watchAccountForRoot;
    duties.stopSyncAndRecordingBackup = [](ProviderContainer &container) {
        stopSync(container);
        stopRecordingBackup(container);
    };
    duties.stopImageBackup = &orvane::stopImageBackup;
    duties.openMergeDialog = &openMergeChoice;
    duties.startAutoUpdate = [](ProviderContainer &container) {
        runDetached(container.notifier(autoUpdateControllerProvider).start());
    };
    duties.checkUpdateNudge = [](ProviderContainer &container) {
        runDetached(container.notifier(updateNudgeControllerProvider).checkOnLaunch());
    };
    duties.isExpanded = [](ProviderContainer &container) { return orvane::isExpanded(container); };
    return duties;
}

} // namespace orvane
