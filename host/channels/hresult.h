#pragma once

// Failure codes that the host reports to the app in the 32-bit form the channels were specified
// with: the app shows or logs the text, and a code keeps its meaning on every platform.

#include <QString>

#include <cstdint>

namespace orvane {

/// A 32-bit status: negative values are failures.
using HResult = std::int32_t;

/// "Not implemented": the operation does not exist on this platform.
inline constexpr HResult kENotImpl = static_cast<HResult>(0x80004001u);
/// Unspecified failure.
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005u);

/// True for a failure code (a negative value).
constexpr bool Failed(HResult result)
{
    return result < 0;
}

/// `result` as "0x" and exactly eight upper-case hexadecimal digits of its unsigned 32-bit value,
/// e.g. "0x80004005".
QString FormatHResult(HResult result);

} // namespace orvane
