// The entries of the media library (see platform/media/media_plugin_api.h). They are its only
// exported symbols; no exception leaves them.

#include "platform/media/ffmpeg/ffmpeg_media.h"
#include "platform/media/media_exception.h"
#include "platform/media/media_plugin_api.h"

#include <exception>

namespace {

// Wraps the text of an exception that is not a MediaException, whose wording was not written for
// the user.
QString unexpected(const std::exception &error)
{
    return QStringLiteral("The audio tools failed unexpectedly (%1).").arg(QString::fromUtf8(error.what()));
}

} // namespace

// `info` is assigned after the probe has returned, so a failed probe leaves it as the caller
// passed it. `error` is written on failure and left alone on success.
extern "C" Q_DECL_EXPORT bool orvane_media_probe(const QString &path, orvane::AudioFileInfo *info, QString *error)
{
    try {
        *info = orvane::ffmpeg::probeWithFfmpeg(path);
        return true;
    } catch (const orvane::MediaException &failure) {
        *error = failure.message();
    } catch (const std::exception &failure) {
        *error = unexpected(failure);
    }
    return false;
}

// Reports in the same way as the probe: a MediaException's message goes out unchanged, another
// standard exception's through unexpected().
extern "C" Q_DECL_EXPORT bool orvane_media_convert(const QString &inputPath, const QString &wavPath, QString *error)
{
    try {
        orvane::ffmpeg::convertWithFfmpeg(inputPath, wavPath);
        return true;
    } catch (const orvane::MediaException &failure) {
        *error = failure.message();
    } catch (const std::exception &failure) {
        *error = unexpected(failure);
    }
    return false;
}
