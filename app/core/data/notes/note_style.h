#pragma once

#include "platform/text/enum_names.h"

namespace orvane {

/// The style in which a note body is structured.
enum class NoteStyle { outline, prose };

template<>
struct EnumNames<NoteStyle> {
    static constexpr std::array entries{
        EnumEntry<NoteStyle>{NoteStyle::outline, u"outline"},
        EnumEntry<NoteStyle>{NoteStyle::prose, u"prose"},
    };
};

} // namespace orvane
