#pragma once

// Where a note's playable recording lives on this device: the kept recording itself
// (resolveKeptAudioPath), or the copy restored from the account's backup into the restore cache
// (appDataDir + "/audio_cache", one file per backup id).

#include "core/sync/kept_audio_path.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

struct Note;

/// Whether `id` may name a backup in a path or a request: 1 to 128 of A–Z, a–z, 0–9, "_" and "-".
/// Backup ids come from the service and replicate through every device of the account.
bool isValidBackupId(const QString &id);

/// The restore-cache file of backup `backupId`: the folder (created with missing parents) + "/" +
/// the id + the extension of `sourcePath` (its last "." to the end, when that is a dot and 1 to 5
/// letters or digits), else ".m4a". Throws SyncApiArgumentException for an id that
/// isValidBackupId refuses, before the folder is touched.
QCoro::Task<QString> audioBackupCachePath(QString backupId, std::optional<QString> sourcePath = std::nullopt);

/// Every restore-cache file backup `backupId` may have: named with the extension of `sourcePath`
/// and with the default one, as audioBackupCachePath names them (the folder is not created).
/// Empty for an id that isValidBackupId refuses.
QStringList audioBackupCachedCopies(const QString &backupId, const std::optional<QString> &sourcePath);

/// A playable local file of the note's recording: the kept recording when resolveKeptAudioPath
/// finds it; else, for a note with a valid backup id, its restored copy when that file exists;
/// else none. Never fails for a missing file.
QCoro::Task<std::optional<QString>> localAudioPathFor(Note note);

} // namespace orvane
