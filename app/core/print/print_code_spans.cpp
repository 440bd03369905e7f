/*
 * Works out the highlighted spans of a note's code blocks, either directly with a given
 * highlighter or by awaiting one. Both walk the blocks by index, split each code block into
 * language and body, and store the spans under that index. A block without a result gets no entry.
 */
#include "core/print/print_code_spans.h"

namespace orvane {

PrintCodeSpans printCodeSpans(const QList<NoteBlock> &blocks, const SyntaxHighlighter &highlighter)
{
    PrintCodeSpans spans;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (blocks.at(i).type != NoteBlockType::code)
            continue;
        const CodeParts code = NoteBlock::splitCode(blocks.at(i).text);
        const std::optional<QList<HlNode>> nodes = highlightNodes(code.body, code.lang, highlighter);
        if (nodes)
            spans.insert(i, highlightSpans(*nodes));
    }
    return spans;
}

// The list is taken by value, so the coroutine's own copy survives each suspension.
QCoro::Task<PrintCodeSpans> highlightPrintCode(QList<NoteBlock> blocks)
{
    PrintCodeSpans spans;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (blocks.at(i).type != NoteBlockType::code)
            continue;
        const CodeParts code = NoteBlock::splitCode(blocks.at(i).text);
        auto highlighting = highlightCode(code.body, code.lang);
        std::optional<QList<HlSpan>> highlighted = co_await std::move(highlighting);
        if (highlighted)
            spans.insert(i, std::move(*highlighted));
    }
    co_return spans;
}

} // namespace orvane
