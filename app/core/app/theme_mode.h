#pragma once

#include "platform/text/enum_names.h"

namespace orvane {

/// Which variant of the theme the interface uses: the desktop's preference, light or dark.
enum class ThemeMode { system, light, dark };

template<>
struct EnumNames<ThemeMode> {
    static constexpr std::array entries{
        EnumEntry<ThemeMode>{ThemeMode::system, u"system"},
        EnumEntry<ThemeMode>{ThemeMode::light, u"light"},
        EnumEntry<ThemeMode>{ThemeMode::dark, u"dark"},
    };
};

} // namespace orvane
