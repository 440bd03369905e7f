/*
 * Loads the media library on demand and forwards probes and conversions to its two C entries.
 * get() hands out one shared instance, and the member functions turn a false result and its
 * message back into a MediaException on the caller's side.
 */
#include "platform/media/media_library.h"

#include "platform/libraries/side_library.h"
#include "platform/media/media_exception.h"

#include <mutex>

namespace orvane {

// Private, so get() creates the object with new; std::make_unique could not reach it.
MediaLibrary::MediaLibrary(std::unique_ptr<QLibrary> library, OrvaneMediaProbe probe, OrvaneMediaConvert convert)
    : m_library(std::move(library))
    , m_probe(probe)
    , m_convert(convert)
{
}

const MediaLibrary &MediaLibrary::get()
{
    static std::mutex mutex;
    static std::unique_ptr<MediaLibrary> opened;
    // Held while loading too, so threads that arrive together on first use wait for one load
    // instead of each starting their own.
    const std::lock_guard lock(mutex);
    if (opened)
        return *opened;
    auto library = std::make_unique<QLibrary>(sideLibraryPath(kMediaLibraryName));
    if (!library->load())
        throw MediaException(QStringLiteral("The audio tools could not be loaded (%1).").arg(library->errorString()));
    auto probe = reinterpret_cast<OrvaneMediaProbe>(library->resolve(kMediaProbeEntry));
    auto convert = reinterpret_cast<OrvaneMediaConvert>(library->resolve(kMediaConvertEntry));
    // The library is still a local here, so throwing leaves `opened` empty.
    if (!probe || !convert)
        throw MediaException(QStringLiteral("The audio tools could not be loaded (%1).").arg(library->errorString()));
    // Kept for the life of the process: FFmpeg keeps process-wide state once it is loaded.
    opened.reset(new MediaLibrary(std::move(library), probe, convert));
    return *opened;
}

AudioFileInfo MediaLibrary::probe(const QString &path) const
{
    AudioFileInfo info;
    QString error;
    if (!m_probe(path, &info, &error))
        throw MediaException(error);
    return info;
}

void MediaLibrary::convert(const QString &inputPath, const QString &wavPath) const
{
    QString error;
    if (!m_convert(inputPath, wavPath, &error))
        throw MediaException(error);
}

} // namespace orvane
