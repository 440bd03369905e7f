/*
 * Builds and checks the file names of recordings restored from backup. A name is joined from the
 * backup id and the extension of the note's stored path, and both must match a strict pattern
 * first, because they arrive from other devices and end up in paths that are written and deleted.
 * The lookup for playback tries the kept recording first and falls back to the cached copy.
 */
#include "core/sync/audio_backup_paths.h"

#include "core/app/app_folders.h"
#include "core/data/notes/note.h"
#include "core/sync/sync_api_exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// The stored path comes from the replicated store: only a short plain extension may reach the
// cache file's name, never a separator or anything longer.
QString cacheExtensionOf(const std::optional<QString> &sourcePath)
{
    static const QRegularExpression extension(u"\\.[A-Za-z0-9]{1,5}\\z"_s);
    if (!sourcePath)
        return u".m4a"_s;
    const qsizetype dot = sourcePath->lastIndexOf(u'.');
    if (dot < 0)
        return u".m4a"_s;
    // The tail holds one dot, its first character, so a match covers the whole of it: "a.b/rec"
    // gives ".b/rec", which fails at the slash and becomes ".m4a".
    const QString tail = sourcePath->mid(dot);
    return extension.match(tail).hasMatch() ? tail : u".m4a"_s;
}

} // namespace

bool isValidBackupId(const QString &id)
{
    static const QRegularExpression pattern(u"\\A[A-Za-z0-9_-]{1,128}\\z"_s);
    return pattern.match(id).hasMatch();
}

QCoro::Task<QString> audioBackupCachePath(QString backupId, std::optional<QString> sourcePath)
{
    if (!isValidBackupId(backupId))
        throw SyncApiArgumentException(u"Not a valid backup id: \""_s + backupId.left(160) + u"\""_s);
    const QString folder = audioCacheDir();
    if (!QDir().mkpath(folder))
        throw SyncFileException(u"Could not create "_s + folder);
    co_return folder + u'/' + backupId + cacheExtensionOf(sourcePath);
}

QStringList audioBackupCachedCopies(const QString &backupId, const std::optional<QString> &sourcePath)
{
    // The id comes from the replicated store and these files are deleted: a refused id names none.
    if (!isValidBackupId(backupId))
        return {};
    const QString stem = audioCacheDir() + u'/' + backupId;
    QStringList copies{stem + cacheExtensionOf(sourcePath)};
    const QString plain = stem + cacheExtensionOf(std::nullopt);
    // A ".wav" source gives two names, an ".m4a" source or none only one.
    if (!copies.contains(plain))
        copies.append(plain);
    return copies;
}

QCoro::Task<std::optional<QString>> localAudioPathFor(Note note)
{
    if (note.audioPath) {
        auto resolving = resolveKeptAudioPath(*note.audioPath);
        const std::optional<QString> kept = co_await resolving;
        if (kept)
            co_return kept;
    }
    // An invalid id counts as no backup here; audioBackupCachePath would throw for it.
    if (!note.audioBackupId || !isValidBackupId(*note.audioBackupId))
        co_return std::nullopt;
    auto naming = audioBackupCachePath(*note.audioBackupId, note.audioPath);
    const QString cached = co_await naming;
    if (QFileInfo(cached).isFile())
        co_return cached;
    co_return std::nullopt;
}

} // namespace orvane
