#pragma once

// How the app makes its recorders: over the sound server, unless a test puts a scripted recorder
// in its place.

#include "platform/audio/audio_recorder.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace orvane {

inline const auto recorderFactoryProvider = Provider<RecorderFactory>(QStringLiteral("recorderFactory"), [](Ref &) {
    return RecorderFactory([]() -> std::shared_ptr<Recorder> { return std::make_shared<AudioRecorder>(); });
});

} // namespace orvane
