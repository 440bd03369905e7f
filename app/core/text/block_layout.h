#pragma once

// What each block of a note body needs to know of its neighbours before it is drawn or printed:
// the drop cap of the opening paragraph, the effective heading level, the number shown before a
// numbered item (the text writer's numbering) and whether a quote runs on from or into another.
// The reading pane and the print writer both lay a body out from these, so they agree.

#include "core/data/notes/note_block.h"

#include <QList>

namespace orvane {

/// The layout annotation of one block.
struct BlockLayout {
    NoteBlock block;
    /// The paragraph that opens with a drop cap (at most one per body).
    bool dropCap = false;
    /// A heading's level 1..4; 0 for other blocks.
    int headingLevel = 0;
    /// A numbered item's number; 0 for other blocks.
    int listOrdinal = 0;
    /// A quote whose previous block is a quote too.
    bool quoteJoinsPrevious = false;
    /// A quote whose next block is a quote too.
    bool quoteJoinsNext = false;
};

/// One annotation per block, in order. With `dropCaps` the first paragraph gets the drop cap when
/// only headings come before it, it is not empty and holds no inline image.
QList<BlockLayout> annotateBlocks(const QList<NoteBlock> &blocks, bool dropCaps);

} // namespace orvane
