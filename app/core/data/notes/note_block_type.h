#pragma once

#include "platform/text/enum_names.h"

#include <QStringView>

namespace orvane {

/// The kinds of block a note body is made of, stored by name.
enum class NoteBlockType { heading, paragraph, bullet, numbered, quote, code, divider, table };

template<>
struct EnumNames<NoteBlockType> {
    static constexpr std::array entries{
        EnumEntry<NoteBlockType>{NoteBlockType::heading, u"heading"},
        EnumEntry<NoteBlockType>{NoteBlockType::paragraph, u"paragraph"},
        EnumEntry<NoteBlockType>{NoteBlockType::bullet, u"bullet"},
        EnumEntry<NoteBlockType>{NoteBlockType::numbered, u"numbered"},
        EnumEntry<NoteBlockType>{NoteBlockType::quote, u"quote"},
        EnumEntry<NoteBlockType>{NoteBlockType::code, u"code"},
        EnumEntry<NoteBlockType>{NoteBlockType::divider, u"divider"},
        EnumEntry<NoteBlockType>{NoteBlockType::table, u"table"},
    };
};

/// The block type stored as `name`; any text that names no type exactly reads as paragraph, so a
/// block written by a newer version still shows its text.
inline NoteBlockType noteBlockTypeFromName(QStringView name)
{
    return enumByName<NoteBlockType>(name).value_or(NoteBlockType::paragraph);
}

} // namespace orvane
