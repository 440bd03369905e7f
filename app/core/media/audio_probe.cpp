/*
 * Answers two questions about a media file by probing it, turning a failed probe into "none" or
 * "false".
 */
#include "core/media/audio_probe.h"

#include "platform/media/audio_file_prober.h"

namespace orvane {

QCoro::Task<std::optional<qint64>> probeAudioDurationMs(QString path)
{
    try {
        auto probe = probeAudioFile(path);
        const AudioFileInfo info = co_await std::move(probe);
        // Integer division drops the rest: 1999 µs gives 1 ms, 999 µs gives 0 and therefore none.
        const qint64 ms = info.durationMicros / 1000;
        if (ms < 1)
            co_return std::nullopt;
        co_return ms;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> hasAudioTrack(QString path)
{
    try {
        auto probe = probeAudioFile(path);
        const AudioFileInfo info = co_await std::move(probe);
        co_return info.channels > 0;
    } catch (...) {
        co_return false;
    }
}

} // namespace orvane
