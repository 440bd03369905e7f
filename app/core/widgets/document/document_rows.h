#pragma once

// What each block of a note body becomes on screen, decided once so that the document's views
// only lay out: the kind of view, its text or inline pieces, its marker, its spaces above and
// below, and the numbers of its style that depend on the block (heading levels, quote joins).
//
//   for (const DocumentRow &row : buildBlockList(note.blocks, allowsDropCap(note))) ...

#include "core/data/notes/note.h"
#include "core/data/notes/note_block.h"
#include "core/text/markdown_table.h"
#include "core/widgets/document/styled_paragraph.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

/// The view a block becomes.
enum class BlockView { heading, paragraph, dropCap, bullet, numbered, task, quote, code, divider, table, empty };

/// The name of a view kind, as views switch on it ("heading", "dropCap" …).
QString blockViewName(BlockView view);

/// The look of a heading level: a size (before the text scale) and letter spacing for the
/// `heading` style, whether it is muted and italic, and its space above.
struct HeadingLook {
    qreal size = 18;
    qreal letterSpacing = 0.3;
    bool muted = false;
    bool italic = false;
    qreal spaceAbove = 24;
};

/// Levels 1 to 4; any other level looks like level 2.
HeadingLook headingLook(int level);

/// One block as it is shown.
struct DocumentRow {
    BlockView view = BlockView::paragraph;
    QString blockId;
    /// The block's stored text.
    QString source;
    /// A heading's plain text (entities decoded), a drop-cap paragraph's text, a code block's code.
    QString text;
    /// The inline content of paragraphs, list items, quotes.
    QList<InlinePiece> pieces;
    /// A drop-cap paragraph with inline markup.
    bool dropCapRich = false;
    int headingLevel = 0;
    /// A list item's depth.
    int indent = 0;
    /// "—" at depth 0, "·" deeper, or the number and "." of a numbered item.
    QString marker;
    /// A task's check mark.
    bool checked = false;
    /// A code block's language label (lower-cased; empty without one) and the language tag
    /// handed to the highlighter.
    QString label;
    QString language;
    /// A table's header (entities decoded), column alignments ("left", "center", "right") and
    /// body cells.
    QStringList header;
    QStringList aligns;
    QList<QList<QList<InlinePiece>>> cells;
    /// Space above and below the block.
    qreal spaceAbove = 0;
    qreal spaceBelow = 0;
    /// A quote's space inside its bar, above and below its text.
    qreal padTop = 0;
    qreal padBottom = 0;

    /// The same block shown the same way (the inline pieces follow from the source).
    bool sameAs(const DocumentRow &other) const;
};

/// How far each level of a list is inset.
inline constexpr qreal kListIndentStep = 18;

/// One row per block, in order, after annotateBlocks: headings by level, paragraphs (the first
/// one with a drop capital when `dropCap` allows it), bullets, tasks ("[ ]", "[x]", "[X]"),
/// numbered items, joined quotes, code, dividers and tables (`empty`, taking no space, for a table
/// text of a single line, which has no delimiter row under its header).
QList<DocumentRow> buildBlockList(const QList<NoteBlock> &blocks, bool dropCap);

/// Whether a note opens with a drop capital where it is read: a prose note with a raw transcript
/// that is not being created.
bool allowsDropCap(const Note &note);

/// The alignment names of a table's columns: "center", "right", and "left" for left or none.
QStringList alignNames(const MarkdownTable &table);

} // namespace orvane
