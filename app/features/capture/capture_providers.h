#pragma once

// The capture's shared state in the state container, each kept for the whole run: the one capture
// controller and its state, the in-pane capture request of the two-pane layout, whether a capture
// screen shows, and the one-time leave hint. (The speech-GPU hint is asrGpuHintProvider in
// core/app/asr_gpu_flags.h.)
//
//   const CaptureState capture = container.read(captureControllerProvider);
//   auto &controller = container.notifier(captureControllerProvider);

#include "features/capture/capture_controller.h"
#include "features/capture/capture_in_pane_controller.h"
#include "features/capture/capture_screen_active_controller.h"
#include "features/capture/leave_hint_controller.h"
#include "platform/state/provider_container.h"

namespace orvane {

/// The capture controller of the run and its state; the idle state until a capture starts.
inline const auto captureControllerProvider = NotifierProvider<CaptureController>(QStringLiteral("captureController"));

} // namespace orvane
