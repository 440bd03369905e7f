#pragma once

// What the cloud service accepts of an imported file. The add sheet asks before it sends a file
// over the size limit, and the import checks both limits again before the upload, since the
// sheet cannot know the length of a file and a retry skips the sheet.

#include <QtGlobal>

namespace orvane {

/// The longest audio the service transcribes: 6 hours.
inline constexpr qint64 kCloudImportMaxDurationMs = 21600000;
/// The largest file the service takes: 128 MiB.
inline constexpr qint64 kCloudImportMaxBytes = 134217728;

/// Whether audio of `durationMs` is longer than the service takes (an unknown length, 0, passes).
constexpr bool cloudImportTooLong(qint64 durationMs)
{
    return durationMs > kCloudImportMaxDurationMs;
}

/// Whether a file of `bytes` is larger than the service takes.
constexpr bool cloudImportTooLarge(qint64 bytes)
{
    return bytes > kCloudImportMaxBytes;
}

} // namespace orvane
