/*
 * Runs a conversion through the media library, either on the calling thread or on a Qt thread-pool
 * thread that a coroutine awaits. On the worker, a MediaException becomes an optional message,
 * which the coroutine throws again once it resumes.
 */
#include "platform/media/audio_converter.h"

#include "platform/media/media_exception.h"
#include "platform/media/media_library.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <optional>

namespace orvane {

namespace {

std::optional<QString> convertOnWorker(const QString &inputPath, const QString &wavPath)
{
    try {
        convertToCaptureWavBlocking(inputPath, wavPath);
        return std::nullopt;
    } catch (const MediaException &e) {
        return e.message();
    }
}

} // namespace

void convertToCaptureWavBlocking(const QString &inputPath, const QString &wavPath)
{
    MediaLibrary::get().convert(inputPath, wavPath);
}

QCoro::Task<void> convertToCaptureWav(QString inputPath, QString wavPath)
{
    auto future = QtConcurrent::run(convertOnWorker, inputPath, wavPath);
    const std::optional<QString> error = co_await future;
    if (error)
        throw MediaException(*error);
}

} // namespace orvane
