#pragma once

// The writer of the note text: blocks back into the Markdown dialect that parseMarkdown reads.
// Parsing the output without title extraction gives the same blocks back for every body the
// parser itself produces, with these limits: a heading of level 0 comes back as level 2, an empty
// quote as the paragraph ">", a leading divider is dropped, a code body holding a fence line ends
// the block early, a paragraph that starts with a list, quote or heading marker comes back as that
// block, depths above 4 come back as 4, and texts lose their leading and trailing spaces.

#include "core/data/notes/note_block.h"

#include <QList>
#include <QString>

namespace orvane {

/// The body of `blocks` in the note text dialect. List items are numbered by their place in the
/// body (not by any number in a source text), a list is followed by an empty line, and the text
/// never ends with white space.
QString writeMarkdown(const QList<NoteBlock> &blocks);

} // namespace orvane
