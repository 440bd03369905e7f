/*
 * Looks up entries of the sound library by name and throws RecorderException, with the library's
 * own reason, unless the entry is found.
 */
#include "platform/audio/audio_library.h"

#include "platform/audio/recorder.h"
#include "platform/libraries/side_library.h"

namespace orvane {

namespace {

void *resolve(const char *name)
{
    QString error;
    QLibrary *library = openSideLibrary(kAudioLibraryName, &error);
    void *entry = library ? reinterpret_cast<void *>(library->resolve(name)) : nullptr;
    if (!entry) {
        throw RecorderException(QStringLiteral("The sound system support could not be loaded (%1).")
                                    .arg(library ? library->errorString() : error));
    }
    return entry;
}

} // namespace

OrvaneAudioInputs audioInputsEntry()
{
    // The cast rests on the entry having exactly the signature that audio_input_api.h declares for
    // this name; the lookup itself compares names, not types.
    return reinterpret_cast<OrvaneAudioInputs>(resolve(kAudioInputsEntry));
}

OrvaneAudioOpen audioOpenEntry()
{
    return reinterpret_cast<OrvaneAudioOpen>(resolve(kAudioOpenEntry));
}

} // namespace orvane
