#pragma once

// The media library's own work (see platform/media/media_plugin_api.h): the prober and the
// converter on FFmpeg, on the calling thread. They throw MediaException; the library's entries
// turn that into a message.

#include "platform/media/audio_file_info.h"

#include <QString>

namespace orvane::ffmpeg {

/// What the local file `path` holds.
AudioFileInfo probeWithFfmpeg(const QString &path);

/// Converts the best audio track of `inputPath` into a 16 kHz mono 16-bit WAV at `wavPath`,
/// written to `wavPath`.part and renamed into place; nothing is left at `wavPath` on failure.
void convertWithFfmpeg(const QString &inputPath, const QString &wavPath);

} // namespace orvane::ffmpeg
