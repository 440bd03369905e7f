#pragma once

// The block parser of the note text, a small line-based Markdown dialect: fenced code, headings
// of levels 1 to 4, dividers, numbered and bullet items nested by indentation, task items,
// one-line quotes, pipe tables and paragraphs. No setext headings, no indented code, no lazy
// continuation lines and no multi-line items or quotes.

#include "core/data/notes/note_block.h"

#include <QList>
#include <QString>

namespace orvane {

/// A parsed text: its title (never empty: the extracted "# " line, else the first block's text,
/// else "Untitled") and its blocks.
struct ParsedMarkdown {
    QString title;
    QList<NoteBlock> blocks;
};

/// Whether parsed blocks get ids. Minting a random id costs about as much as parsing the block,
/// and storing a note gives its blocks ids of its own, so a parse whose blocks only go to the store
/// leaves them out; a parse whose blocks are shown, toggled or otherwise found by id keeps them.
enum class ParsedBlockIds {
    /// Every block gets a fresh version-4 UUID.
    fresh,
    /// Every block's id is empty: for blocks handed to createNote or updateNote, which never
    /// read them.
    none,
};

/// The blocks of a note text. With `extractTitle` the first "# " line outside code becomes the
/// title instead of a block. Never fails.
ParsedMarkdown parseMarkdown(const QString &text, bool extractTitle = true,
                             ParsedBlockIds ids = ParsedBlockIds::fresh);

/// The list depth of an item line: spaces count 1 and tabs 2 up to the first other character,
/// halved and capped at 4.
int markdownIndentOf(const QString &line);

} // namespace orvane
