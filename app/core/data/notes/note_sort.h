#pragma once

#include "platform/text/enum_names.h"

namespace orvane {

/// The sort fields of note and notebook lists; each is used with an ascending flag. Title order
/// ignores the case of ASCII letters, dateModified falls back to the creation time.
enum class NoteSort { dateCreated, dateModified, title, manual };

template<>
struct EnumNames<NoteSort> {
    static constexpr std::array entries{
        EnumEntry<NoteSort>{NoteSort::dateCreated, u"dateCreated"},
        EnumEntry<NoteSort>{NoteSort::dateModified, u"dateModified"},
        EnumEntry<NoteSort>{NoteSort::title, u"title"},
        EnumEntry<NoteSort>{NoteSort::manual, u"manual"},
    };
};

} // namespace orvane
