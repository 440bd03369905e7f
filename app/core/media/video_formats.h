#pragma once

// File-name rules of the video import.

#include <QString>
#include <QStringList>

namespace orvane {

/// The lower-cased extension of `path` (0 to 5 characters after the last dot), or "" when
/// there is no dot, the part after it is longer than 5 characters or crosses a folder separator.
QString extensionOf(const QString &path);

/// True for the extensions that are only ever video: mov, m4v, avi, mkv, webm. An mp4 file is
/// imported as audio unless the caller says it is a video.
bool pathIsUnambiguouslyVideo(const QString &path);

/// The extensions the video import picker offers, in order.
QStringList videoExtensionsForPlatform();

} // namespace orvane
