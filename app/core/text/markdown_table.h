#pragma once

// Pipe tables, the one multi-line construct of the note text: where a table starts, how a row
// splits into cells, and the header, alignments and rows of a stored table block.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// The alignment of a column; a column without a mark has none (shown like left).
enum class TableAlign { left, center, right };

/// A table block taken apart. `aligns` is as long as `header`, and every row holds exactly as
/// many cells.
struct MarkdownTable {
    QList<std::optional<TableAlign>> aligns;
    QStringList header;
    QList<QStringList> rows;
};

/// True when `line` holds a "|" at its start or after any character other than a backslash.
bool hasUnescapedPipe(const QString &line);

/// True when a table starts at `line`: both lines (trimmed) hold an unescaped pipe, `next` is a
/// delimiter row ("| --- | :-: |") and both split into the same number of cells.
bool isTableStart(const QString &line, const std::optional<QString> &next);

/// The trimmed cells of a row; outer pipes are optional and "\|" is a literal pipe. Never empty:
/// the empty line gives one empty cell.
QStringList splitTableCells(const QString &line);

/// The header, column alignments (from the second line, taken as the delimiter row unchecked) and
/// body rows (cut or padded to the header's width) of a table block's text; blank lines are
/// skipped.
MarkdownTable parseTable(const QString &text);

} // namespace orvane
