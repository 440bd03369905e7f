#pragma once

// The Markdown editor's formatting commands (bold, italic, heading, bullet, quote, indent,
// outdent) as pure functions of the editor's text and selection:
//
//   const MarkdownEdit edit = applyMarkdownFormat(text, {base, extent}, MarkdownFormat::bold);
//   editor.setText(edit.text);
//   editor.select(edit.selection.base, edit.selection.extent);
//
// Offsets are UTF-16 code units, as the editor counts them.

#include <QString>

namespace orvane {

/// The commands, in the order of the toolbar.
enum class MarkdownFormat { bold, italic, heading, bullet, quote, indent, outdent };

/// A selection in the editor's text; base == extent is a caret.
struct TextSelection {
    qsizetype base = 0;
    qsizetype extent = 0;
};

/// What a command leaves: the new text and selection (base never after extent).
struct MarkdownEdit {
    QString text;
    TextSelection selection;
};

/// Applies `format` to `text` at `selection`. The selection is taken in text order; when either
/// end is negative (the editor has none) or lies beyond the text, the command acts at a caret at
/// the end of the text. Bold and italic wrap the selection in markers; heading, bullet and quote
/// prefix every touched line (existing markers are not recognised); indent and outdent shift only
/// the touched list lines by two spaces.
MarkdownEdit applyMarkdownFormat(const QString &text, TextSelection selection, MarkdownFormat format);

} // namespace orvane
