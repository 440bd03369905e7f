/*
 * Reads a file's duration and the shape of its best audio track without decoding it to the end. A
 * file without audio still gets its duration, with channels and rate left at 0.
 */
#include "platform/media/ffmpeg/ffmpeg_media.h"

#include "platform/media/ffmpeg/ffmpeg_input.h"

namespace orvane::ffmpeg {

AudioFileInfo probeWithFfmpeg(const QString &path)
{
    const FormatContextPtr ctx = openLocalFile(path);
    AudioFileInfo info;
    const int audio = bestAudioStream(ctx.get());
    if (audio >= 0) {
        const AVStream *stream = ctx->streams[audio];
        info.channels = stream->codecpar->ch_layout.nb_channels;
        info.sampleRate = stream->codecpar->sample_rate;
        // Fallback to the track's own length: 480000 ticks of 1/48000 s become 10000000
        // microseconds.
        if (ctx->duration == AV_NOPTS_VALUE && stream->duration != AV_NOPTS_VALUE)
            info.durationMicros = av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    }
    if (ctx->duration != AV_NOPTS_VALUE)
        info.durationMicros = ctx->duration;
    if (info.durationMicros < 0)
        info.durationMicros = 0;
    return info;
}

} // namespace orvane::ffmpeg
