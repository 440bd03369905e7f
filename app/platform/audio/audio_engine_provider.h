#pragma once

// How the note player makes its engine: libmpv with the system's sound output, unless a test puts
// a scripted engine (or libmpv with null output) in its place.

#include "platform/audio/audio_engine.h"
#include "platform/audio/mpv_audio_engine.h"
#include "platform/state/provider_container.h"

#include <functional>
#include <memory>

namespace orvane {

using AudioEngineFactory = std::function<std::unique_ptr<AudioEngine>()>;

inline const auto audioEngineFactoryProvider = Provider<AudioEngineFactory>(
    QStringLiteral("audioEngineFactory"), [](Ref &) { return AudioEngineFactory([] { return createMpvAudioEngine(); }); });

} // namespace orvane
