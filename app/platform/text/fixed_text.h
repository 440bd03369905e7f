#pragma once

#include <QString>

namespace orvane {

/// `value` as fixed-point text with exactly `digits` (0 to 20) digits after the point, rounded to
/// the nearest such text by the value the double really holds, an exact half rounding away from
/// zero (so 0.25 gives "0.3" and 1.005, which is stored just below 1.005, gives "1.00"). printf
/// rounds exact halves to even, which reports must not do. NaN and the infinities give "NaN",
/// "Infinity" and "-Infinity".
QString toFixed(double value, int digits);

} // namespace orvane
