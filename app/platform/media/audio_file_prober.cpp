#include "platform/media/audio_file_prober.h"

#include "platform/media/ffmpeg_input.h"
#include "platform/media/media_exception.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <optional>

namespace orvane {

namespace {

struct ProbeOutcome {
    AudioFileInfo info;
    std::optional<QString> error;
};

ProbeOutcome probeOnWorker(const QString &path)
{
    try {
        return {probeAudioFileBlocking(path), std::nullopt};
    } catch (const MediaException &e) {
        return {{}, e.message()};
    }
}

} // namespace

AudioFileInfo probeAudioFileBlocking(const QString &path)
{
    const ffmpeg::FormatContextPtr ctx = ffmpeg::openLocalFile(path);
    AudioFileInfo info;
    const int audio = ffmpeg::bestAudioStream(ctx.get());
    if (audio >= 0) {
        const AVStream *stream = ctx->streams[audio];
        info.channels = stream->codecpar->ch_layout.nb_channels;
        info.sampleRate = stream->codecpar->sample_rate;
        if (ctx->duration == AV_NOPTS_VALUE && stream->duration != AV_NOPTS_VALUE)
            info.durationMicros = av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    }
    if (ctx->duration != AV_NOPTS_VALUE)
        info.durationMicros = ctx->duration;
    if (info.durationMicros < 0)
        info.durationMicros = 0;
    return info;
}

QCoro::Task<AudioFileInfo> probeAudioFile(QString path)
{
    auto future = QtConcurrent::run(probeOnWorker, path);
    ProbeOutcome outcome = co_await future;
    if (outcome.error)
        throw MediaException(*outcome.error);
    co_return outcome.info;
}

} // namespace orvane
