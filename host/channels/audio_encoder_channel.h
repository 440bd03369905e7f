#pragma once

#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/audio_encoder` ("encode"; the host sends "progress" back).
/// With the dispatcher the encoding runs on a worker and reports progress; without it, inline
/// and without progress.
void HandleAudioEncoderCall(const MethodCall &call, MethodReply reply);

/// Sends one "progress" {"job", "fraction"} to the app on `app.orvane/audio_encoder`, without
/// waiting for an answer. Window thread only; does nothing while that channel is not registered.
void PostEncodeProgress(int job, double fraction);

} // namespace orvane
