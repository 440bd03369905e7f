#pragma once

// The note player's engine over libmpv, in the playback library (player_plugin_api.h) that opens
// on the first load. Audio only: video output is always off; `options` add libmpv options as name,
// value pairs (the tests pass "ao", "null").

#include "platform/audio/audio_engine.h"

#include <QStringList>

#include <memory>

namespace orvane {

std::unique_ptr<AudioEngine> createMpvAudioEngine(QStringList options = {});

} // namespace orvane
