#include "platform/text/fixed_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace orvane {

namespace {
// A double's exact decimal expansion has at most 1074 digits after the point (the smallest
// subnormal is 2^-1074), so this many digits are exact and no rounding happens when printing.
constexpr int kExactDigits = 1074;
} // namespace

QString toFixed(double value, int digits)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    digits = std::clamp(digits, 0, 20);

    std::array<char, 309 + 2 + kExactDigits + 8> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                         std::chars_format::fixed, kExactDigits);
    if (ec != std::errc())
        return QString::number(value, 'f', digits);
    const std::string exact(buffer.data(), end);
    const std::size_t point = exact.find('.');

    // The kept digits without the point, and whether the first dropped digit asks to round up.
    std::string kept = exact.substr(0, point) + exact.substr(point + 1, std::size_t(digits));
    const bool roundUp = exact[point + 1 + std::size_t(digits)] >= '5';
    if (roundUp) {
        std::size_t i = kept.size();
        while (i > 0) {
            --i;
            if (kept[i] == '9') {
                kept[i] = '0';
                continue;
            }
            ++kept[i];
            break;
        }
        if (i == 0 && kept[0] == '0')
            kept.insert(kept.begin(), '1');
    }
    std::string text = digits == 0 ? kept : kept.substr(0, kept.size() - std::size_t(digits)) + '.'
                                                 + kept.substr(kept.size() - std::size_t(digits));
    if (value < 0)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text);
}

} // namespace orvane
