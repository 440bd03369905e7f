/*
 * Annotates a note body in one pass from front to back, with the numbering object and the leading
 * flag carrying state from block to block, so the order of the blocks matters.
 */
#include "core/text/block_layout.h"

#include "core/text/block_numbering.h"
#include "core/text/inline_markup.h"

namespace orvane {

QList<BlockLayout> annotateBlocks(const QList<NoteBlock> &blocks, bool dropCaps)
{
    QList<BlockLayout> layouts;
    layouts.reserve(blocks.size());
    ListNumbering numbering;
    bool leading = true;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        BlockLayout layout;
        layout.block = blocks.at(i);
        const NoteBlock &block = layout.block;
        if (block.type != NoteBlockType::heading && block.type != NoteBlockType::paragraph)
            leading = false;
        // Runs for every block type, because a block outside a list is what resets the counts:
        // numbered, paragraph, numbered gives 1, 0, 1.
        layout.listOrdinal = numbering.advance(block);
        switch (block.type) {
        case NoteBlockType::heading:
            layout.headingLevel = headingLevelOf(block.indent);
            break;
        case NoteBlockType::paragraph:
            layout.dropCap = dropCaps && leading && !block.text.isEmpty() && !inlineImageRe().test(block.text);
            // The flag falls at the first paragraph even if that one is empty or holds an image,
            // so no later paragraph takes the cap in its place.
            leading = false;
            break;
        case NoteBlockType::quote:
            layout.quoteJoinsPrevious = i > 0 && blocks.at(i - 1).type == NoteBlockType::quote;
            layout.quoteJoinsNext = i + 1 < blocks.size() && blocks.at(i + 1).type == NoteBlockType::quote;
            break;
        case NoteBlockType::bullet:
        case NoteBlockType::numbered:
        case NoteBlockType::code:
        case NoteBlockType::divider:
        case NoteBlockType::table:
            break;
        }
        layouts.append(layout);
    }
    return layouts;
}

} // namespace orvane
