#pragma once

// The pending source audio of a recording: while a capture records, its raw PCM is teed into
// audio/pending/<note id>.pcm next to the placeholder note. A tee with data means the note has
// audio that was never processed; the start-up salvage turns such tees into WAV recordings.

#include <QList>
#include <QString>

namespace orvane {

/// The pending folder: the application data folder + "/audio/pending" (not created here).
QString pendingSourceDir();

/// The tee of a note: pendingSourceDir() + "/" + noteId + ".pcm".
QString pendingSourcePath(const QString &noteId);

/// True when the note's tee exists and holds at least one byte.
bool hasPendingSourceAudio(const QString &noteId);

/// One tee found in the pending folder.
struct PendingTeeFile {
    /// Full path of the file.
    QString path;
    /// The note it belongs to: the file name without ".pcm".
    QString noteId;
};

/// The tees in the pending folder (not recursive): files whose names end in ".pcm", compared
/// case-sensitively. Empty when the folder does not exist or cannot be read.
QList<PendingTeeFile> listPendingTeeFiles();

/// Milliseconds of capture PCM (32000 bytes a second) in `bytes`, halves rounded away from zero.
qint64 pcmDurationMs(qint64 bytes);

/// A new path for a kept or salvaged recording: the audio folder + "/" + the current time in
/// microseconds since the epoch + "." + `extension` (e.g. "wav", "m4a"). Creates nothing.
QString newRecordingPath(const QString &extension);

} // namespace orvane
