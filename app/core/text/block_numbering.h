#pragma once

// The list numbering and heading levels that the text writer and the block layout share, so that
// the Markdown text, the screen and the print show the same numbers.

#include "core/data/notes/note_block.h"

#include <map>

namespace orvane {

/// The level a heading is written and shown at: a stored 0 reads as 2, anything else is clamped
/// to 1..4.
int headingLevelOf(int indent);

/// Numbers the numbered items of a body, one block after another. Each depth keeps its own count:
/// the first numbered item at a depth is 1; the count restarts after any block that is not a list
/// item, after a bullet at the same or a smaller depth and after a numbered item at a smaller
/// depth. Deeper items leave the count of their parent depth alone.
class ListNumbering
{
public:
    /// Takes the next block in body order; gives its number for a numbered item, 0 otherwise.
    int advance(const NoteBlock &block);

private:
    void dropFrom(int depth);

    // Depth to the last number given at that depth.
    std::map<int, int> m_counters;
};

} // namespace orvane
