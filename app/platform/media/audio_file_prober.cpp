/*
 * Probes a media file through the media library, directly or on a Qt thread-pool thread. The
 * worker returns a ProbeOutcome instead of throwing, and the awaiting coroutine either throws its
 * error as a MediaException or returns its info.
 */
#include "platform/media/audio_file_prober.h"

#include "platform/media/media_exception.h"
#include "platform/media/media_library.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <optional>

namespace orvane {

namespace {

// When `error` is set, `info` holds just its defaults.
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
    return MediaLibrary::get().probe(path);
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
