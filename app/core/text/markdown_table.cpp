/*
 * Recognises pipe tables in note text and takes their stored text apart. isTableStart looks at two
 * neighbouring lines, while parseTable works on a whole block and reads the column marks from its
 * second non-blank line. Both go through splitTableCells, so the cell count that lets a table
 * start is also the column count its header gets.
 */
#include "core/text/markdown_table.h"

#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

const EcmaRegex &unescapedPipeRe()
{
    // The group takes the line start or one character before the pipe, and only that one character
    // decides whether the pipe is escaped.
    static const EcmaRegex re(u"(^|[^\\\\])\\|"_s);
    return re;
}

const EcmaRegex &delimiterRowRe()
{
    static const EcmaRegex re(u"^\\|?\\s*:?-+:?\\s*(\\|\\s*:?-+:?\\s*)*\\|?$"_s);
    return re;
}

std::optional<TableAlign> alignOf(const QString &cell)
{
    const bool leading = cell.startsWith(u':');
    const bool trailing = cell.endsWith(u':');
    if (leading && trailing)
        return TableAlign::center;
    if (trailing)
        return TableAlign::right;
    if (leading)
        return TableAlign::left;
    return std::nullopt;
}

} // namespace

bool hasUnescapedPipe(const QString &line)
{
    return unescapedPipeRe().test(line);
}

bool isTableStart(const QString &line, const std::optional<QString> &next)
{
    if (!next)
        return false;
    const QString head = trimWs(line);
    const QString delimiter = trimWs(*next);
    // The row pattern alone also accepts a bare "---", so the delimiter must show a pipe of its
    // own as well.
    return hasUnescapedPipe(head) && hasUnescapedPipe(delimiter) && delimiterRowRe().test(delimiter)
           && splitTableCells(head).size() == splitTableCells(delimiter).size();
}

QStringList splitTableCells(const QString &line)
{
    const QString s = trimWs(line);
    const qsizetype start = s.startsWith(u'|') ? 1 : 0;
    qsizetype end = s.size();
    // A closing pipe ends the walk unless it is escaped or is the leading pipe itself.
    if (end > start && s.endsWith(u'|') && s.at(end - 2) != u'\\')
        --end;

    QStringList cells;
    QString cell;
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = s.at(i);
        if (c == u'\\' && i + 1 < end && s.at(i + 1) == u'|') {
            cell += u'|';
            // Steps over the pipe just taken, so that it does not end the cell: a\|b|c gives the
            // cells "a|b" and "c".
            ++i;
        } else if (c == u'|') {
            cells.append(trimWs(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.append(trimWs(cell));
    return cells;
}

MarkdownTable parseTable(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        if (!trimWs(line).isEmpty())
            lines.append(line);
    }
    MarkdownTable table;
    if (lines.isEmpty())
        return table;

    table.header = splitTableCells(lines.first());
    const qsizetype width = table.header.size();
    table.aligns.fill(std::nullopt, width);
    if (lines.size() > 1) {
        const QStringList marks = splitTableCells(lines.at(1));
        for (qsizetype i = 0; i < width && i < marks.size(); ++i)
            table.aligns[i] = alignOf(marks.at(i));
    }
    for (qsizetype r = 2; r < lines.size(); ++r) {
        QStringList row = splitTableCells(lines.at(r));
        // Under a header of three cells, the row "1 | 2" gains an empty third cell, and a fourth
        // cell would be dropped.
        row.resize(width);
        table.rows.append(row);
    }
    return table;
}

} // namespace orvane
