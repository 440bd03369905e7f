#pragma once

// What the import asks of an audio or video file before it reads it. Never throws: a file the
// prober cannot read has no duration and no audio track.

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

/// The file's length in whole milliseconds; none when it is below 1 ms or probing fails.
QCoro::Task<std::optional<qint64>> probeAudioDurationMs(QString path);

/// True when the file has an audio track with at least one channel; false when probing fails.
QCoro::Task<bool> hasAudioTrack(QString path);

} // namespace orvane
