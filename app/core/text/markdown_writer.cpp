/*
 * Turns a list of note blocks into one Markdown string in a single forward pass. Blocks are
 * followed by an empty line, except that neighbouring list items stay on adjoining lines. The
 * numbers of numbered items come from a counter that lives for one call.
 */
#include "core/text/markdown_writer.h"

#include "core/text/block_numbering.h"
#include "platform/text/trim.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

bool isListItem(const NoteBlock &block)
{
    return block.type == NoteBlockType::bullet || block.type == NoteBlockType::numbered;
}

// Two spaces per level; a depth below 1 writes none.
QString listIndent(int depth)
{
    return depth < 1 ? QString() : u"  "_s.repeated(depth);
}

} // namespace

QString writeMarkdown(const QList<NoteBlock> &blocks)
{
    QString out;
    ListNumbering numbering;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const NoteBlock &block = blocks.at(i);
        // Advanced for every block in body order, whatever its type, although only the numbered
        // case writes the result.
        const int number = numbering.advance(block);
        switch (block.type) {
        case NoteBlockType::heading:
            out += QString(headingLevelOf(block.indent), u'#') + u' ' + block.text + u"\n\n"_s;
            break;
        case NoteBlockType::paragraph:
        case NoteBlockType::table:
            out += block.text + u"\n\n"_s;
            break;
        case NoteBlockType::bullet:
            out += listIndent(block.indent) + u"- "_s + block.text + u'\n';
            break;
        case NoteBlockType::numbered:
            out += listIndent(block.indent) + QString::number(number) + u". "_s + block.text + u'\n';
            break;
        case NoteBlockType::quote:
            out += u"> "_s + block.text + u"\n\n"_s;
            break;
        case NoteBlockType::code: {
            const CodeParts code = NoteBlock::splitCode(block.text);
            out += u"```"_s + code.lang + u'\n' + code.body + u"\n```\n\n"_s;
            break;
        }
        case NoteBlockType::divider:
            out += u"---\n\n"_s;
            break;
        }
        // The last item of a list gets an empty line after it, so the next block starts afresh.
        const bool lastOfList = i + 1 >= blocks.size() || !isListItem(blocks.at(i + 1));
        // A bullet next to a numbered item counts as the same list, so no empty line parts them.
        // Bullets a and b before a paragraph c give "- a\n- b\n\nc".
        if (isListItem(block) && lastOfList)
            out += u'\n';
    }
    // Drops the line ends that the last block added.
    return trimWsEnd(out);
}

} // namespace orvane
