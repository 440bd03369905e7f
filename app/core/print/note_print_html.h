#pragma once

// The printable page: one self-contained HTML document that shows one note the way it prints
// (kicker, title, date, rule, summary card, body, numbered link endnotes). The print job writes it
// as index.html into the job folder beside the note's images; the print window serves that folder
// at kPrintOrigin, loads the page and opens the print dialog when the page's script posts "ready".
//
//   const QStringList sources = collectPrintImages(note.blocks);    // what the job copies or fetches
//   const PrintCodeSpans spans = co_await highlightPrintCode(note.blocks);
//   const QString html = buildNotePrintHtml(note, PrintResources{fontCss, images}, spans);
//
// The page needs nothing outside its folder: fonts are data URLs, stylesheet and script are
// inline, images are relative paths. Its security policy allows no network at all, images from
// the print origin only, and the page's one script by its SHA-256.

#include "core/print/print_code_spans.h"
#include "core/print/printable_note.h"

#include <QString>
#include <QStringList>

namespace orvane {

/// The whole document for `note`. Pure: it reads no files and does no highlighting (code blocks
/// absent from `codeSpans` print as plain text).
QString buildNotePrintHtml(const PrintableNote &note, const PrintResources &resources,
                           const PrintCodeSpans &codeSpans = {});

/// The distinct image sources the page shows, in document order: those of paragraphs, list
/// items (a task's own text), numbered items, quotes and table body cells.
QStringList collectPrintImages(const QList<NoteBlock> &blocks);

/// The page's inline script, exactly as written between its tags.
const QString &notePrintScript();

} // namespace orvane
