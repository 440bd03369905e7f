#include "channels/audio_encoder_channel.h"

#include "channels/aac_encoder.h"
#include "channels/channel_arguments.h"
#include "channels/host_channel.h"
#include "channels/native_channels.h"
#include "channels/platform_dispatcher.h"
#include "channels/worker.h"
#include "host_log.h"

#include <QVariantMap>

namespace orvane {

namespace {

struct EncodeJob {
    QString pcmPath;
    QString outPath;
    int sampleRate = 16000;
    int channels = 1;
    int job = 0;
};

// The reply for an encoding: the output path as the app sent it, or null. The reason for a
// failure stays in the host's log; the app only falls back to WAV.
MethodResult encodeResult(const EncodeJob &job, const EncodeProgress &progress)
{
    QString error;
    if (EncodePcmFileToAac(job.pcmPath, job.outPath, job.sampleRate, job.channels, progress, &error))
        return MethodResult::success(job.outPath);
    qCWarning(lcHost) << "Encoding job" << job.job << "failed:" << error;
    return MethodResult::success();
}

MethodResult runEncodeJob(const EncodeJob &job)
{
    const int number = job.job;
    return encodeResult(job, [number](double fraction) {
        PostToPlatformThread([number, fraction] { PostEncodeProgress(number, fraction); });
    });
}

} // namespace

void PostEncodeProgress(int job, double fraction)
{
    if (HostChannel *channel = NativeChannel(QStringLiteral("app.orvane/audio_encoder")))
        channel->invokeMethod(QStringLiteral("progress"),
                              QVariantMap{{QStringLiteral("job"), job}, {QStringLiteral("fraction"), fraction}});
}

void HandleAudioEncoderCall(const MethodCall &call, MethodReply reply)
{
    if (call.method != QLatin1String("encode")) {
        reply(MethodResult::notImplemented());
        return;
    }
    EncodeJob job;
    job.pcmPath = GetStringArgument(call, QStringLiteral("pcmPath"));
    job.outPath = GetStringArgument(call, QStringLiteral("outPath"));
    if (job.pcmPath.isEmpty() || job.outPath.isEmpty()) {
        reply(MethodResult::error(QStringLiteral("args"), QStringLiteral("pcmPath and outPath are required")));
        return;
    }
    job.sampleRate = GetIntArgument(call, QStringLiteral("sampleRate"), 16000);
    job.channels = GetIntArgument(call, QStringLiteral("channels"), 1);
    job.job = GetIntArgument(call, QStringLiteral("job"), 0);

    if (StartWorker(reply, [job] { return runEncodeJob(job); }))
        return;
    // No dispatcher (or no thread): encode here, blocking the window thread, without progress.
    reply(encodeResult(job, {}));
}

} // namespace orvane
