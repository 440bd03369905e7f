#pragma once

// Finds a note's kept recording on this device. A stored path can name a folder that no longer
// exists (another device, an earlier install location); the file is then looked for under the
// same name in this device's audio folder.

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

/// `storedPath` when a file exists there; else the file of the same name (its last segment after
/// "/" or "\") in the audio folder when that is another path and exists; else none. Only files
/// inside the audio and audio-cache folders count, with every link resolved: a path that leads
/// elsewhere, or through a link out of those folders, gives none. Never fails for a missing file.
QCoro::Task<std::optional<QString>> resolveKeptAudioPath(QString storedPath);

} // namespace orvane
