#include "core/text/markdown_format.h"

#include "platform/text/ecma_regex.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// The starts of the lines a selection touches: its own line, and every line after a "\n" that
// lies before the selection's end. A caret touches only its line; a selection ending right after
// a line break also touches the line that begins there.
QList<qsizetype> touchedLineStarts(const QString &text, qsizetype start, qsizetype end)
{
    const qsizetype first = start == 0 ? 0 : text.lastIndexOf(u'\n', start - 1) + 1;
    QList<qsizetype> starts{first};
    for (qsizetype nl = text.indexOf(u'\n', first); nl >= 0 && nl < end; nl = text.indexOf(u'\n', nl + 1))
        starts.append(nl + 1);
    return starts;
}

MarkdownEdit wrap(const QString &text, qsizetype start, qsizetype end, const QString &marker)
{
    const QString wrapped = text.left(start) + marker + text.mid(start, end - start) + marker + text.mid(end);
    return {wrapped, {start + marker.size(), end + marker.size()}};
}

MarkdownEdit linePrefix(const QString &text, qsizetype start, qsizetype end, const QString &prefix)
{
    const QList<qsizetype> starts = touchedLineStarts(text, start, end);
    QString out = text;
    // Last line first, so the earlier positions stay valid.
    for (auto it = starts.crbegin(); it != starts.crend(); ++it)
        out.insert(*it, prefix);
    const auto atOrBeforeStart =
        std::count_if(starts.cbegin(), starts.cend(), [start](qsizetype s) { return s <= start; });
    return {out, {start + prefix.size() * atOrBeforeStart, end + prefix.size() * starts.size()}};
}

// One line's shift, at its start in the text before the command: +2 added, -r removed.
struct Shift {
    qsizetype lineStart;
    qsizetype delta;
};

// Where a position of the text before the command lands after the shifts. A position inside
// removed indentation goes back to its line's start.
qsizetype mapThroughShifts(qsizetype position, const QList<Shift> &shifts)
{
    qsizetype moved = 0;
    for (const Shift &shift : shifts) {
        if (shift.delta > 0) {
            if (shift.lineStart <= position)
                moved += shift.delta;
        } else {
            const qsizetype removed = -shift.delta;
            if (position >= shift.lineStart + removed)
                moved -= removed;
            else if (position > shift.lineStart)
                moved -= position - shift.lineStart;
        }
    }
    return position + moved;
}

MarkdownEdit shiftListLines(const QString &text, qsizetype start, qsizetype end, bool adding)
{
    static const EcmaRegex listLineRe(u"^[ \\t]*(?:[-*]|\\d+[.)])\\s"_s);
    const QList<qsizetype> starts = touchedLineStarts(text, start, end);
    QString out = text;
    QList<Shift> shifts;
    for (auto it = starts.crbegin(); it != starts.crend(); ++it) {
        const qsizetype lineStart = *it;
        const qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        const QString line = text.mid(lineStart, lineEnd < 0 ? -1 : lineEnd - lineStart);
        if (!listLineRe.test(line))
            continue;
        if (adding) {
            out.insert(lineStart, u"  "_s);
            shifts.append({lineStart, 2});
            continue;
        }
        qsizetype removed = 0;
        if (line.startsWith(u"  "_s))
            removed = 2;
        else if (line.startsWith(u' ') || line.startsWith(u'\t'))
            removed = 1;
        if (removed == 0)
            continue;
        out.remove(lineStart, removed);
        shifts.append({lineStart, -removed});
    }
    if (shifts.isEmpty())
        return {text, {start, end}};
    return {out, {mapThroughShifts(start, shifts), mapThroughShifts(end, shifts)}};
}

} // namespace

MarkdownEdit applyMarkdownFormat(const QString &text, TextSelection selection, MarkdownFormat format)
{
    qsizetype start = std::min(selection.base, selection.extent);
    qsizetype end = std::max(selection.base, selection.extent);
    if (start < 0 || end > text.size())
        start = end = text.size();

    switch (format) {
    case MarkdownFormat::bold:
        return wrap(text, start, end, u"**"_s);
    case MarkdownFormat::italic:
        return wrap(text, start, end, u"*"_s);
    case MarkdownFormat::heading:
        return linePrefix(text, start, end, u"## "_s);
    case MarkdownFormat::bullet:
        return linePrefix(text, start, end, u"- "_s);
    case MarkdownFormat::quote:
        return linePrefix(text, start, end, u"> "_s);
    case MarkdownFormat::indent:
        return shiftListLines(text, start, end, true);
    case MarkdownFormat::outdent:
        return shiftListLines(text, start, end, false);
    }
    return {text, {start, end}};
}

} // namespace orvane
