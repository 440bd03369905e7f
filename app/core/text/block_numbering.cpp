/*
 * Numbers list items from a map of running counts per depth, and turns a stored heading indent
 * into its level.
 */
#include "core/text/block_numbering.h"

#include <algorithm>

namespace orvane {

int headingLevelOf(int indent)
{
    return indent == 0 ? 2 : std::clamp(indent, 1, 4);
}

int ListNumbering::advance(const NoteBlock &block)
{
    switch (block.type) {
    case NoteBlockType::bullet:
        // A bullet at depth 1 ends the counts at 1 and deeper but leaves depth 0 running.
        dropFrom(block.indent);
        return 0;
    case NoteBlockType::numbered: {
        const int number = ++m_counters[block.indent];
        // Numbered items at depths 0, 1, 0, 1 get 1, 1, 2, 1, because the second outer item drops
        // the inner count.
        m_counters.erase(m_counters.upper_bound(block.indent), m_counters.end());
        return number;
    }
    case NoteBlockType::heading:
    case NoteBlockType::paragraph:
    case NoteBlockType::quote:
    case NoteBlockType::code:
    case NoteBlockType::divider:
    case NoteBlockType::table:
        break;
    }
    m_counters.clear();
    return 0;
}

void ListNumbering::dropFrom(int depth)
{
    m_counters.erase(m_counters.lower_bound(depth), m_counters.end());
}

} // namespace orvane
