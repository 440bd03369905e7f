#pragma once

#include <QtGlobal>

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

} // namespace orvane
