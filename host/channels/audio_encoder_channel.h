#pragma once

#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/audio_encoder` ("encode"; the host sends "progress" back).
void HandleAudioEncoderCall(const MethodCall &call, MethodReply reply);

} // namespace orvane
