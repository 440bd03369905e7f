#pragma once

// What deleting a note's recording asks of the recording backup: remove the account's copy, name
// the restored copies of it in the audio cache, and let the backup run again. Start-up fills this
// provider from the backup controller (app/note_audio_backup_wiring.h); a container without that
// reports failure, so a note keeps its backup id and a later "Delete audio" can try again.
//
//   const NoteAudioBackup backup = container.read(noteAudioBackupProvider);
//   auto deleting = backup.deleteBackup(backupId);
//   if (co_await deleting) ...

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvane {

struct NoteAudioBackup {
    /// Deletes the account's copy of backup `backupId`; true only when it is gone.
    std::function<QCoro::Task<bool>(QString backupId)> deleteBackup;
    /// The paths a restored copy of the backup may have in the audio cache: named with the
    /// extension of `sourcePath` and with the default one.
    std::function<QStringList(QString backupId, std::optional<QString> sourcePath)> cachedCopies;
    /// Lets the backup run again.
    std::function<void()> retry;
};

inline const auto noteAudioBackupProvider
    = Provider<NoteAudioBackup>(QStringLiteral("noteAudioBackup"), [](Ref &) -> NoteAudioBackup {
          return {
              .deleteBackup = [](QString) -> QCoro::Task<bool> { co_return false; },
              .cachedCopies = [](QString, std::optional<QString>) { return QStringList(); },
              .retry = [] {},
          };
      });

} // namespace orvane
