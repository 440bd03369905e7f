#include "core/sync/kept_audio_path.h"

#include "core/app/app_folders.h"

#include <QFileInfo>

#include <algorithm>

namespace orvane {

namespace {

// Paths written on Windows use backslashes; both count as separators here.
QString lastSegment(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

bool isInside(const QString &canonicalPath, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFolder.isEmpty() && canonicalPath.startsWith(canonicalFolder + u'/');
}

// A stored path comes from the replicated store, which any device of the account writes: it may
// name any file of this machine. Only a plain file that really lies in the app's own audio or
// audio-cache folder counts, after every link on the way is resolved.
bool isKeptRecording(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    return isInside(canonical, audioDir()) || isInside(canonical, audioCacheDir());
}

} // namespace

QCoro::Task<std::optional<QString>> resolveKeptAudioPath(QString storedPath)
{
    if (isKeptRecording(storedPath))
        co_return storedPath;
    const QString name = lastSegment(storedPath);
    if (name.isEmpty())
        co_return std::nullopt;
    const QString candidate = audioDir() + u'/' + name;
    if (candidate != storedPath && isKeptRecording(candidate))
        co_return candidate;
    co_return std::nullopt;
}

} // namespace orvane
