#include "channels/aac_encoder.h"

#include "aac_plugin/aac_plugin_api.h"
#include "host_side_library.h"

#include <QLibrary>

#include <mutex>

namespace orvane {

namespace {

// The library's entry, opened by the first encoding and kept open for the rest of the process; null
// with `error` set when it cannot be opened (the next encoding tries again).
OrvaneAacEncode encodeEntry(QString *error)
{
    static std::mutex mutex;
    static OrvaneAacEncode entry = nullptr;
    const std::lock_guard lock(mutex);
    if (entry)
        return entry;
    // Never unloaded: FFmpeg keeps process-wide state once it is loaded.
    auto *library = new QLibrary(HostSideLibraryPath(kAacLibraryName));
    if (library->load())
        entry = reinterpret_cast<OrvaneAacEncode>(library->resolve(kAacEncodeEntry));
    if (!entry) {
        if (error)
            *error = QStringLiteral("the AAC encoder could not be loaded: ") + library->errorString();
        delete library;
    }
    return entry;
}

} // namespace

bool EncodePcmFileToAac(const QString &pcmPath, const QString &outPath, int sampleRate, int channels,
                        const EncodeProgress &progress, QString *error)
{
    const OrvaneAacEncode encode = encodeEntry(error);
    return encode && encode(pcmPath, outPath, sampleRate, channels, progress, error);
}

} // namespace orvane
