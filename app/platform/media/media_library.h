#pragma once

// The media library (see media_plugin_api.h), opened on first use and kept open for the rest of
// the process. It is looked for beside the module that holds the app's code (libapp.so in the
// data folder) and in the data folder beside the folder of a program that holds the app's code
// itself (a test).
//
//   const AudioFileInfo info = MediaLibrary::get().probe(path);   // may throw MediaException

#include "platform/media/media_plugin_api.h"

#include <QLibrary>

#include <memory>

namespace orvane {

class MediaLibrary
{
public:
    /// The opened library; the first call opens it. Throws MediaException when it cannot be
    /// opened (a later call tries again). Safe to call from any thread.
    static const MediaLibrary &get();

    /// What the local file `path` holds. Throws MediaException.
    AudioFileInfo probe(const QString &path) const;
    /// Converts `inputPath` into the capture WAV at `wavPath`. Throws MediaException.
    void convert(const QString &inputPath, const QString &wavPath) const;

    MediaLibrary(const MediaLibrary &) = delete;
    MediaLibrary &operator=(const MediaLibrary &) = delete;

private:
    MediaLibrary(std::unique_ptr<QLibrary> library, OrvaneMediaProbe probe, OrvaneMediaConvert convert);

    std::unique_ptr<QLibrary> m_library;
    OrvaneMediaProbe m_probe;
    OrvaneMediaConvert m_convert;
};

} // namespace orvane
