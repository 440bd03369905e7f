#pragma once

#include "platform/text/enum_names.h"

#include <QStringView>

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

/// The style stored as `name`: prose only for the exact text "prose", outline for anything else
/// (a null or differently cased text included).
inline NoteStyle noteStyleFromName(QStringView name)
{
    return name == u"prose" ? NoteStyle::prose : NoteStyle::outline;
}

} // namespace orvane
