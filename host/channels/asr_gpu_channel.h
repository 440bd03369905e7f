#pragma once

#include "channels/method_call.h"

namespace orvane {

/// Answers the calls on `app.orvane/asr_gpu` ("enumerate", "configure").
void HandleAsrGpuCall(const MethodCall &call, MethodReply reply);

/// The speech-GPU choice of the last "configure": whether the recogniser may use a GPU, and the
/// Vulkan index of the chosen device (-1: none chosen).
struct AsrGpuChoice {
    bool useGpu = false;
    int device = -1;

    bool operator==(const AsrGpuChoice &) const = default;
};

/// The choice the application made last, for a speech layer that runs on a GPU to read when it
/// loads a model. It is kept here and not in the process environment: workers of the host and the
/// application read the environment at any time, and changing it while they do is not safe.
/// Any thread may call this.
AsrGpuChoice CurrentAsrGpuChoice();

/// Forgets the choice, so that a test can start over.
void ResetAsrGpuChoiceForTesting();

} // namespace orvane
