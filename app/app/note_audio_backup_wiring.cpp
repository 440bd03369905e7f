#include "app/note_audio_backup_wiring.h"

#include "core/app/run_detached.h"
#include "core/sync/audio_backup_controller.h"
#include "core/sync/audio_backup_paths.h"
#include "features/notes/actions/audio_backup_hook.h"

namespace orvane {

Override noteAudioBackupFromController()
{
    return noteAudioBackupProvider.overrideWith([](Ref &ref) -> NoteAudioBackup {
        // The hook may be called after the container let the controller go: a gone controller
        // deletes nothing and reports so, which keeps the note's backup id for a later try.
        const std::weak_ptr<AudioBackupController> controller
            = ref.notifier(audioBackupControllerProvider).weak_from_this();
        return {
            .deleteBackup = [controller](QString backupId) -> QCoro::Task<bool> {
                const std::shared_ptr<AudioBackupController> live = controller.lock();
                if (!live)
                    co_return false;
                auto deleting = live->deleteBackup(std::move(backupId));
                const bool deleted = co_await deleting;
                co_return deleted;
            },
            .cachedCopies = &audioBackupCachedCopies,
            .retry = [controller] {
                if (const std::shared_ptr<AudioBackupController> live = controller.lock())
                    runDetached(live->retry());
            },
        };
    });
}

} // namespace orvane
