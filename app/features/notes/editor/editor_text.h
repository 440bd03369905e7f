#pragma once

// The editor's text rules that need no view: how one text turns into another with the smallest
// replacement (so that the field's undo history survives a format command or a canonical body),
// where an image token goes, which dropped files count as images, what the body's context menu
// offers and the rows of the formatting help.
//
//   const TextReplacement step = smallestReplacement(field.text(), edit.text);
//   field.replace(step.start, step.end, step.text);
//
// Offsets are UTF-16 code units, as the text fields count them.

#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

/// Replaces [start, end) of a text with `text`.
struct TextReplacement {
    int start = 0;
    int end = 0;
    QString text;

    bool operator==(const TextReplacement &) const = default;
};

/// The one replacement that turns `from` into `to`: everything between their common start and
/// their common end. start == end and an empty text when they are equal.
TextReplacement smallestReplacement(const QString &from, const QString &to);

/// A selection of a text `length` long, both ends counted from the start.
struct FieldSelection {
    int start = 0;
    int end = 0;

    /// Whether both ends lie within 0..length.
    bool isValidFor(qsizetype length) const { return start >= 0 && end >= 0 && start <= length && end <= length; }
    bool operator==(const FieldSelection &) const = default;
};

/// A body with an image token put in, and the caret after it.
struct TokenInsertion {
    QString text;
    int caret = 0;
};

/// Puts "![](" + token + ")" in place of the selection of `text`, on a line of its own: a line
/// break goes before it unless it starts the text or a line, and after it unless it ends the text
/// or a line follows. An invalid selection counts as a caret at the end.
TokenInsertion insertImageToken(const QString &text, FieldSelection selection, const QString &token);

/// The file types a drop accepts, by lower-case extension.
const QStringList &acceptedImageExtensions();
/// The lower-cased text after the last "." of `path`; empty without a ".".
QString dropExtensionOf(const QString &path);

/// One entry of the body's context menu.
enum class BodyMenuItem { cut, copy, paste, pasteImage, selectAll };

/// The entries of the body's context menu, in order: cut and copy with a selection, paste when
/// the field can paste, select all when there is text; with an image on the clipboard the image
/// entry goes before the first entry that is neither cut, copy nor paste (at the end without one).
QList<BodyMenuItem> bodyMenuItems(bool hasSelection, bool canPaste, bool hasText, bool clipboardHasImage);
/// The label of `item` in the menu `items`: the image entry reads "Paste image" beside a text
/// paste and "Paste" alone.
QString bodyMenuLabel(BodyMenuItem item, const QList<BodyMenuItem> &items);

/// One row of the formatting help: the syntax and what it makes.
struct FormattingHelpRow {
    QString syntax;
    QString meaning;
};

/// The fourteen rows of the formatting help, in order.
const QList<FormattingHelpRow> &formattingHelpRows();

} // namespace orvane
