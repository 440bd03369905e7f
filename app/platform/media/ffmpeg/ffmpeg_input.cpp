/*
 * Opens local media files for FFmpeg, picks their best audio stream and turns FFmpeg error codes
 * into text. openLocalFile checks the path before FFmpeg sees it, so a missing file or a folder
 * gets a plain message, and it returns a context whose streams have already been read.
 */
#include "platform/media/ffmpeg/ffmpeg_input.h"

#include "platform/media/media_exception.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace orvane::ffmpeg {

namespace {

// FFmpeg logs every recoverable decoding hiccup on stderr; failures reach us as error codes.
void quietenLogOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

struct DictFreer {
    void operator()(AVDictionary *d) const { av_dict_free(&d); }
};

} // namespace

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

FormatContextPtr openLocalFile(const QString &path)
{
    quietenLogOnce();
    const QFileInfo info(path);
    if (!info.exists())
        throw MediaException(QStringLiteral("The file %1 does not exist.").arg(info.fileName()));
    if (!info.isFile())
        throw MediaException(QStringLiteral("%1 is not a file.").arg(info.fileName()));

    AVDictionary *rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    std::unique_ptr<AVDictionary, DictFreer> options(rawOptions);

    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(info.absoluteFilePath());
    AVFormatContext *raw = nullptr;
    // avformat_open_input frees the dictionary it is given and puts one with the unused options in
    // its place. Ownership is therefore released for the call and taken back afterwards, on
    // success and failure alike.
    AVDictionary *opts = options.release();
    int rc = avformat_open_input(&raw, url.constData(), nullptr, &opts);
    options.reset(opts);
    if (rc < 0)
        throw MediaException(QStringLiteral("The file could not be opened as audio or video (%1).").arg(errorText(rc)));
    // Owned from here on; when opening fails, FFmpeg has already freed the context itself.
    FormatContextPtr ctx(raw);
    rc = avformat_find_stream_info(ctx.get(), nullptr);
    if (rc < 0)
        throw MediaException(QStringLiteral("The file's streams could not be read (%1).").arg(errorText(rc)));
    return ctx;
}

int bestAudioStream(AVFormatContext *ctx)
{
    const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    return index < 0 ? -1 : index;
}

} // namespace orvane::ffmpeg
