#pragma once

// The file side of the media sweep: deleting recordings no note names any more, leftover print
// jobs, and every media file at sign-out. The repository decides what is still referenced
// (NoteRepository::sweepMediaFiles); these functions only walk folders. File work runs off the UI
// thread, and links are never followed: a link is deleted itself, never what it points to.

#include "platform/errors/message_exception.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace orvane {

/// A folder of the sweep could not be listed.
class MediaSweepException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// The preference key of the last finished daily media sweep, in epoch milliseconds.
inline QString mediaSweepAtKey()
{
    return QStringLiteral("orvane_media_sweep_at");
}

/// How old a recording must be before a sweep may delete it: a recording is written before the
/// note that names it, and the sweep must not race that write.
inline constexpr qint64 kMediaSweepGraceMillis = 86400000;

/// Decides from a file's name (its last path component) whether the sweep keeps it. Called off
/// the UI thread, so it must only read what it captured.
using SweepKeepTest = std::function<bool(const QString &name)>;

/// The text before the first "." of a file name; a name without "." is its own stem.
QString _stem(const QString &name);

/// Deletes the plain files directly in `dir` (no subfolders, no links) that `keep` does not
/// accept and whose modification time is at or before `cutoffMillis` (epoch milliseconds);
/// returns how many it deleted. A missing folder gives 0 and is not created. A file whose status
/// cannot be read or that cannot be deleted is skipped. Throws MediaSweepException when the
/// folder itself cannot be listed.
QCoro::Task<int> _sweepDir(QString dir, qint64 cutoffMillis, SweepKeepTest keep);

/// Deletes every entry of the print-job folder, files and folders alike, and returns how many
/// top-level entries went; the folder itself stays. An entry that cannot be deleted is skipped;
/// a listing failure ends the sweep with the count so far. Never throws.
QCoro::Task<int> sweepPrintJobs();

/// Deletes every attachment file, the audio folder (pending recordings included) and the audio
/// cache folder with all their contents, then the print jobs. Errors are ignored step by step.
/// Never throws.
QCoro::Task<void> wipeMediaFiles();

} // namespace orvane
