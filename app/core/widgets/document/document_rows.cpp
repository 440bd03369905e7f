/*
 * Turns the blocks of a note body into the rows that the document shows. buildBlockList hands the
 * blocks to annotateBlocks, whose layouts carry heading levels, list ordinals, quote joins and the
 * drop-cap choice, and rowOf then maps each layout to one row without looking at its neighbours.
 * Inline markup is parsed and entities are decoded here, so a row is ready to draw. The functions
 * share no state beyond the spacing constants, and the same blocks and flag lead through the same
 * steps each time.
 */
#include "core/widgets/document/document_rows.h"

#include "core/text/block_layout.h"
#include "platform/text/trim.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

constexpr qreal kParagraphBelow = 16;
constexpr qreal kHeadingBelow = 7;
constexpr qreal kListItemBelow = 5;
constexpr qreal kQuoteAfter = 16;
constexpr qreal kQuoteJoinPad = 6;
constexpr qreal kCodeAbove = 4;
constexpr qreal kCodeBelow = 16;
constexpr qreal kDividerSpace = 16;
constexpr qreal kTableAbove = 4;
constexpr qreal kTableBelow = 16;

// The header and delimiter rows at least; anything less is not shown.
bool hasTableHead(const QString &text)
{
    int lines = 0;
    for (const QString &line : text.split(u'\n')) {
        // Blank lines do not count: a header followed by two empty lines gives 1 and fails, while
        // a header and a delimiter row give 2 and pass.
        if (!trimWs(line).isEmpty())
            ++lines;
    }
    return lines >= 2;
}

// Builds a complete new row, so rowOf assigns it over the one it had begun, and the id and source
// have to be set again here. `text` is passed apart from the block because a task shows the text
// found by asTask, while `source` keeps the stored text.
DocumentRow listItem(BlockView view, const NoteBlock &block, const QString &text, QString marker)
{
    DocumentRow row;
    row.view = view;
    row.blockId = block.id;
    row.source = block.text;
    row.pieces = inlinePieces(text);
    // A negative depth becomes 0, which agrees with the marker choice in rowOf: an indent of -1
    // gets the dash of depth 0.
    row.indent = std::max(0, block.indent);
    row.marker = std::move(marker);
    row.spaceBelow = kListItemBelow;
    return row;
}

DocumentRow rowOf(const BlockLayout &layout)
{
    const NoteBlock &block = layout.block;
    DocumentRow row;
    row.blockId = block.id;
    row.source = block.text;
    switch (block.type) {
    case NoteBlockType::heading: {
        const HeadingLook look = headingLook(layout.headingLevel);
        row.view = BlockView::heading;
        row.text = decodeEntities(block.text);
        row.headingLevel = layout.headingLevel;
        row.spaceAbove = look.spaceAbove;
        row.spaceBelow = kHeadingBelow;
        break;
    }
    case NoteBlockType::paragraph:
        row.spaceBelow = kParagraphBelow;
        if (layout.dropCap) {
            row.view = BlockView::dropCap;
            // The text stays unparsed and `pieces` stays empty, because DropCapText cuts the
            // paragraph itself and parses the markup only when it is told that the text is rich.
            row.text = block.text;
            row.dropCapRich = hasInlineMarkup(block.text);
        } else {
            row.view = BlockView::paragraph;
            row.pieces = inlinePieces(block.text);
        }
        break;
    case NoteBlockType::bullet:
        // Tasks are stored as bullets and are told apart only by their text; when asTask finds
        // none, the block is an ordinary bullet.
        if (const std::optional<TaskItem> task = NoteBlock::asTask(block.text)) {
            row = listItem(BlockView::task, block, task->text, QString());
            // Must follow the assignment from listItem, which replaces the whole row and would
            // reset the check mark.
            row.checked = task->checked;
        } else {
            row = listItem(BlockView::bullet, block, block.text, block.indent > 0 ? u"\u00B7"_s : u"\u2014"_s);
        }
        break;
    case NoteBlockType::numbered:
        row = listItem(BlockView::numbered, block, block.text, QString::number(layout.listOrdinal) + u'.');
        break;
    case NoteBlockType::quote:
        row.view = BlockView::quote;
        row.pieces = inlinePieces(block.text);
        // For two joined quotes, the first gets 6 below its text and no space after it, the second
        // 6 above its text and 16 after it. The 12 between the texts thus lies inside the bar,
        // which runs on without a gap.
        row.padTop = layout.quoteJoinsPrevious ? kQuoteJoinPad : 0;
        row.padBottom = layout.quoteJoinsNext ? kQuoteJoinPad : 0;
        row.spaceBelow = layout.quoteJoinsNext ? 0 : kQuoteAfter;
        break;
    case NoteBlockType::code: {
        const CodeParts parts = NoteBlock::splitCode(block.text);
        row.view = BlockView::code;
        row.text = parts.body;
        row.language = parts.lang;
        // Only the label is lower-cased; `language` keeps the tag as splitCode returned it.
        row.label = parts.lang.toLower();
        row.spaceAbove = kCodeAbove;
        row.spaceBelow = kCodeBelow;
        break;
    }
    case NoteBlockType::divider:
        row.view = BlockView::divider;
        row.spaceAbove = kDividerSpace;
        row.spaceBelow = kDividerSpace;
        break;
    case NoteBlockType::table: {
        const MarkdownTable table = parseTable(block.text);
        // An unusable table still yields a row, which keeps one row per block. Leaving here,
        // before any spacing is set, is what makes that row take no space.
        if (table.header.isEmpty() || !hasTableHead(block.text)) {
            row.view = BlockView::empty;
            break;
        }
        row.view = BlockView::table;
        for (const QString &cell : table.header)
            row.header.append(decodeEntities(cell));
        row.aligns = alignNames(table);
        for (const QStringList &cells : table.rows) {
            QList<QList<InlinePiece>> pieces;
            for (const QString &cell : cells)
                pieces.append(inlinePieces(cell));
            row.cells.append(pieces);
        }
        row.spaceAbove = kTableAbove;
        row.spaceBelow = kTableBelow;
        break;
    }
    }
    return row;
}

} // namespace

// Leaves out the text, pieces, language, label and table contents, since these follow from the
// source and the view. The marker and heading level are compared because they come from the
// layout: an item renumbered from "2." to "3." has the same source but must count as changed. A
// new field that does not follow from the compared ones belongs in this comparison too.
bool DocumentRow::sameAs(const DocumentRow &other) const
{
    return view == other.view && blockId == other.blockId && source == other.source && indent == other.indent
        && marker == other.marker && checked == other.checked && headingLevel == other.headingLevel
        && spaceAbove == other.spaceAbove && spaceBelow == other.spaceBelow && padTop == other.padTop
        && padBottom == other.padBottom;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points out a
// view kind added without a name.
QString blockViewName(BlockView view)
{
    switch (view) {
    case BlockView::heading:
        return u"heading"_s;
    case BlockView::paragraph:
        return u"paragraph"_s;
    case BlockView::dropCap:
        return u"dropCap"_s;
    case BlockView::bullet:
        return u"bullet"_s;
    case BlockView::numbered:
        return u"numbered"_s;
    case BlockView::task:
        return u"task"_s;
    case BlockView::quote:
        return u"quote"_s;
    case BlockView::code:
        return u"code"_s;
    case BlockView::divider:
        return u"divider"_s;
    case BlockView::table:
        return u"table"_s;
    case BlockView::empty:
        break;
    }
    return u"empty"_s;
}

HeadingLook headingLook(int level)
{
    switch (level) {
    case 1:
        // The values follow the member order of HeadingLook: size, letter spacing, muted, italic,
        // space above. The two flags stand side by side, so swapping them still compiles.
        return HeadingLook{24, 0.2, false, false, 26};
    case 3:
        return HeadingLook{16, 0.5, true, false, 18};
    case 4:
        return HeadingLook{14.5, 0.5, true, true, 15};
    default:
        return HeadingLook{};
    }
}

QList<DocumentRow> buildBlockList(const QList<NoteBlock> &blocks, bool dropCap)
{
    QList<DocumentRow> rows;
    const QList<BlockLayout> layouts = annotateBlocks(blocks, dropCap);
    rows.reserve(layouts.size());
    for (const BlockLayout &layout : layouts)
        rows.append(rowOf(layout));
    return rows;
}

bool allowsDropCap(const Note &note)
{
    // The transcript is tested for presence before it is dereferenced, and one made only of
    // whitespace counts as none.
    return note.style == NoteStyle::prose && note.rawTranscript && !trimWs(*note.rawTranscript).isEmpty()
        && !note.pending;
}

QStringList alignNames(const MarkdownTable &table)
{
    QStringList names;
    for (const std::optional<TableAlign> &align : table.aligns) {
        // An optional without a value compares unequal to every alignment, so a column with none
        // set falls through to "left".
        if (align == TableAlign::center)
            names.append(u"center"_s);
        else if (align == TableAlign::right)
            names.append(u"right"_s);
        else
            names.append(u"left"_s);
    }
    return names;
}

} // namespace orvane
