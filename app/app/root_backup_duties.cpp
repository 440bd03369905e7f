/*
 * Each backup controller stays in use through a listener with an empty callback, so it lives as
 * long as the caller keeps the returned subscriptions. The two stop functions reach the same
 * controllers through their notifiers.
 */
#include "app/root_backup_duties.h"

#include "core/sync/attachment_backup_controller.h"
#include "core/sync/audio_backup_controller.h"

namespace orvane {

std::vector<Subscription> keepBackupsAlive(ProviderContainer &container)
{
    std::vector<Subscription> kept;
    kept.push_back(container.listen(audioBackupControllerProvider, [](const AudioBackupStatus &) {}));
    kept.push_back(container.listen(attachmentBackupControllerProvider, [](const AttachmentBackupStatus &) {}));
    return kept;
}

void stopRecordingBackup(ProviderContainer &container)
{
    container.notifier(audioBackupControllerProvider).stop();
}

void stopImageBackup(ProviderContainer &container)
{
    container.notifier(attachmentBackupControllerProvider).stop();
}

} // namespace orvane
