/*
 * Judges files by name alone, without opening them.
 */
#include "core/media/video_formats.h"

namespace orvane {

QString extensionOf(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The difference counts the dot itself, so 6 allows five characters after it: "a.webm" gives 5
    // and passes, "a.abcdef" gives 7 and has no extension.
    if (dot < 0 || path.size() - dot > 6)
        return {};
    const QString ext = path.mid(dot + 1).toLower();
    // In "v1.2/clip" the last dot belongs to the folder, leaving "2/clip", which is no extension.
    if (ext.contains(QLatin1Char('/')) || ext.contains(QLatin1Char('\\')))
        return {};
    return ext;
}

bool pathIsUnambiguouslyVideo(const QString &path)
{
    static const QStringList videoOnly{QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("avi"),
                                       QStringLiteral("mkv"), QStringLiteral("webm")};
    return videoOnly.contains(extensionOf(path));
}

QStringList videoExtensionsForPlatform()
{
    return {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
            QStringLiteral("avi"), QStringLiteral("mkv"), QStringLiteral("webm")};
}

} // namespace orvane
