#pragma once

// The highlighted code of a note's code blocks, worked out before the page is built. Highlighting
// can take seconds on a long block (the language is guessed from twenty candidates), so the print
// job asks for it on the highlighter's own worker and hands the result to buildNotePrintHtml,
// which stays a quick string builder that never blocks the UI thread:
//
//   const PrintCodeSpans spans = co_await highlightPrintCode(note.blocks);
//   const QString html = buildNotePrintHtml(note, resources, spans);

#include "core/data/notes/note_block.h"
#include "core/text/code_highlight.h"

#include <QCoroTask>
#include <QHash>
#include <QList>

namespace orvane {

/// The spans of each highlighted code block, by the block's index in the note's blocks. A code
/// block that is absent prints as plain text.
using PrintCodeSpans = QHash<qsizetype, QList<HlSpan>>;

/// The spans of every code block of `blocks` that `highlighter` can read (highlightNodes, then
/// highlightSpans), on the calling thread.
PrintCodeSpans printCodeSpans(const QList<NoteBlock> &blocks, const SyntaxHighlighter &highlighter);

/// The same with the app's highlighter, on its worker thread, one block after another.
QCoro::Task<PrintCodeSpans> highlightPrintCode(QList<NoteBlock> blocks);

} // namespace orvane
