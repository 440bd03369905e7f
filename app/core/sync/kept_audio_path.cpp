#include "core/sync/kept_audio_path.h"

#include "core/app/app_folders.h"

#include <QFileInfo>

#include <algorithm>

namespace orvane {

namespace {

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Paths written on Windows use backslashes; both count as separators here.
QString lastSegment(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

} // namespace

QCoro::Task<std::optional<QString>> resolveKeptAudioPath(QString storedPath)
{
    if (isFile(storedPath))
        co_return storedPath;
    const QString name = lastSegment(storedPath);
    if (name.isEmpty())
        co_return std::nullopt;
    const QString candidate = audioDir() + u'/' + name;
    if (candidate != storedPath && isFile(candidate))
        co_return candidate;
    co_return std::nullopt;
}

} // namespace orvane
