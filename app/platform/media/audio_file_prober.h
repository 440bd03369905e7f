#pragma once

// The platform's audio-file prober: what an imported audio or video file holds, read with
// FFmpeg off the UI thread.

#include "platform/media/audio_file_info.h"

#include <QCoroTask>
#include <QString>

namespace orvane {

/// Probes a local media file. Throws MediaException when it cannot be read as audio or video.
QCoro::Task<AudioFileInfo> probeAudioFile(QString path);

/// The same, on the calling thread.
AudioFileInfo probeAudioFileBlocking(const QString &path);

} // namespace orvane
