#pragma once

// The sound library's entries (see audio_input_api.h), opened on first use. Each throws
// RecorderException when the library cannot be opened; a later call tries again.

#include "platform/audio/audio_input_api.h"

namespace orvane {

OrvaneAudioInputs audioInputsEntry();
OrvaneAudioOpen audioOpenEntry();

} // namespace orvane
