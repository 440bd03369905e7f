#pragma once

// The platform's audio-file prober: what an imported audio or video file holds, read with
// FFmpeg off the UI thread.

#include <QCoroTask>
#include <QString>

namespace orvane {

/// What the prober found in a file.
struct AudioFileInfo {
    /// Length of the file's media in microseconds; 0 when unknown.
    qint64 durationMicros = 0;
    /// Channels of the best audio track; 0 when the file has no audio track.
    int channels = 0;
    /// Sample rate of that track; 0 without one.
    int sampleRate = 0;
};

/// Probes a local media file. Throws MediaException when it cannot be read as audio or video.
QCoro::Task<AudioFileInfo> probeAudioFile(QString path);

/// The same, on the calling thread.
AudioFileInfo probeAudioFileBlocking(const QString &path);

} // namespace orvane
