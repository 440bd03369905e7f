#pragma once

namespace orvane {

/// Sample rate of the capture format, and of the converter's output.
inline constexpr int kCaptureSampleRate = 16000;

} // namespace orvane
