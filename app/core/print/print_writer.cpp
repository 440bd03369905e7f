/*
 * Writes laid-out note blocks as the HTML of the printed page and numbers their web links for
 * paper. blocks() walks the layouts and block() picks the markup for each type; paragraphs, lists,
 * quotes and table body cells pass through _runs, which adds a footnote marker where the link text
 * does not already show the address. The targets collect in m_links in the order their markers are
 * written, so endnotes() has to be called after blocks(), and a writer used again goes on
 * counting. Images come only from the map given to the constructor.
 */
#include "core/print/print_writer.h"

#include "core/print/html_escape.h"
#include "core/text/markdown_table.h"
#include "core/theme/orvane_icons.h"
#include "platform/text/trim.h"

#include <QRegularExpression>

#include <optional>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// The design's list indent, scaled to paper like every other length of the page.
constexpr double kIndentStep = 18 * 0.85;

bool isWebTarget(const std::optional<QString> &target)
{
    return target
        && (target->startsWith(u"http://"_s, Qt::CaseInsensitive)
            || target->startsWith(u"https://"_s, Qt::CaseInsensitive));
}

// The print job only ever maps a source to "attachments/<id>.<ext>" or "r/<n>.<ext>"; anything
// else (a scheme, an absolute path, "..") would reach outside the job folder and is not shown.
bool isJobFolderPath(const QString &path)
{
    // Each segment must begin with a letter, digit, underscore or hyphen, so "../a.png" and
    // "/a.png" fail at their first character, and a colon is not allowed anywhere. "r/3.webp"
    // matches.
    static const QRegularExpression re(u"^[A-Za-z0-9_-][A-Za-z0-9._-]*(?:/[A-Za-z0-9_-][A-Za-z0-9._-]*)*$"_s);
    return re.match(path).hasMatch();
}

QString indentStyle(int indent)
{
    // Top-level items get no style attribute at all. One level is 18 * 0.85 = 15.3, so indent 2
    // gives a margin of "30.60px".
    if (indent <= 0)
        return {};
    return u" style=\"margin-left:"_s + QString::number(indent * kIndentStep, 'f', 2) + u"px\""_s;
}

QString alignClass(const std::optional<TableAlign> &align)
{
    if (align == TableAlign::center)
        return u" class=\"center\""_s;
    if (align == TableAlign::right)
        return u" class=\"right\""_s;
    return {};
}

QString normalizedUrl(const QString &text)
{
    static const QRegularExpression scheme(u"^https?://"_s);
    static const QRegularExpression www(u"^www\\."_s);
    QString s = trimWs(text).toLower();
    s.remove(scheme);
    s.remove(www);
    if (s.endsWith(u'/'))
        s.chop(1);
    return s;
}

// A run's link target when it may become a link: http and https only.
std::optional<QString> webLink(const InlineRun &run)
{
    return isWebTarget(run.link) ? run.link : std::nullopt;
}

// The index tells two neighbouring links apart even when they share a target. It is withheld for
// targets that may not become links, so their runs count as plain text in _runs.
std::optional<int> webLinkIndex(const InlineRun &run)
{
    return isWebTarget(run.link) ? run.linkIndex : std::nullopt;
}

} // namespace

// `images` maps an image source as the note writes it to a path inside the job folder; `codeSpans`
// is keyed by a block's position in the list that blocks() receives.
PrintWriter::PrintWriter(QHash<QString, QString> images, PrintCodeSpans codeSpans)
    : m_images(std::move(images))
    , m_codeSpans(std::move(codeSpans))
{
}

bool PrintWriter::_sameAsUrl(const QString &a, const QString &b)
{
    return normalizedUrl(a) == normalizedUrl(b);
}

int PrintWriter::numberOf(const QString &target)
{
    const auto found = m_numbers.constFind(target);
    if (found != m_numbers.cend())
        return *found;
    m_links.append(target);
    const int number = int(m_links.size());
    m_numbers.insert(target, number);
    return number;
}

QString PrintWriter::footnoteMarker(const QString &target)
{
    return u"<sup class=\"fn\">"_s + QString::number(numberOf(target)) + u"</sup>"_s;
}

QString PrintWriter::blocks(const QList<BlockLayout> &layouts)
{
    QString out;
    qsizetype i = 0;
    while (i < layouts.size()) {
        qsizetype last = i;
        // Runs past consecutive headings to the first block that is not one, so that they share a
        // wrapper with the text they introduce. Heading, heading, paragraph at 0, 1, 2 gives last
        // = 2, and the loop goes on at 3. A lone heading at the very end has nothing to join and
        // is written without the wrapper.
        while (layouts.at(last).block.type == NoteBlockType::heading && last + 1 < layouts.size())
            ++last;
        if (last > i) {
            out += u"<div class=\"keep\">"_s;
            // The position in the whole list is passed on, not the one inside the group, because
            // _code looks up its spans by it.
            for (qsizetype j = i; j <= last; ++j)
                out += block(layouts.at(j), j);
            out += u"</div>"_s;
        } else {
            out += block(layouts.at(i), i);
        }
        i = last + 1;
    }
    return out;
}

QString PrintWriter::block(const BlockLayout &layout, qsizetype index)
{
    const NoteBlock &b = layout.block;
    switch (b.type) {
    case NoteBlockType::heading:
        // Heading text is not parsed for inline runs, so a link in a heading gets neither an
        // element nor a number.
        return u"<h2 class=\"h h"_s + QString::number(layout.headingLevel) + u"\">"_s + _lines(decodeEntities(b.text))
            + u"</h2>"_s;
    case NoteBlockType::paragraph:
        return _paragraph(layout);
    case NoteBlockType::bullet:
    case NoteBlockType::numbered:
        return listItem(layout);
    case NoteBlockType::quote: {
        QString classes = u"q"_s;
        if (layout.quoteJoinsPrevious)
            classes += u" above"_s;
        if (layout.quoteJoinsNext)
            classes += u" below"_s;
        return u"<div class=\""_s + classes + u"\">"_s + _runs(parseInlineRuns(b.text)) + u"</div>"_s;
    }
    case NoteBlockType::code:
        return _code(b, index);
    case NoteBlockType::divider:
        return u"<div class=\"divider\"><span></span></div>"_s;
    case NoteBlockType::table:
        return _table(b);
    }
    return {};
}

QString PrintWriter::listItem(const BlockLayout &layout)
{
    const NoteBlock &b = layout.block;
    const QString style = indentStyle(b.indent);
    if (b.type == NoteBlockType::bullet) {
        // Only bullets can be tasks; a numbered item with task syntax in its text stays a numbered
        // item.
        if (const std::optional<TaskItem> task = NoteBlock::asTask(b.text)) {
            return u"<div class=\"li task"_s + (task->checked ? u" done"_s : QString()) + u"\""_s + style
                + u"><span class=\"box\">"_s + (task->checked ? OrvaneIcons::check() : QString())
                + u"</span><div class=\"tx\">"_s + _runs(parseInlineRuns(task->text)) + u"</div></div>"_s;
        }
    }
    // A numbered item with ordinal 3 gets "3."; a bullet gets a long dash at the top level and a
    // middle dot when indented.
    const QString marker = b.type == NoteBlockType::numbered ? QString::number(layout.listOrdinal) + u'.'
        : b.indent > 0                                       ? u"\u00B7"_s
                                                             : u"\u2014"_s;
    return u"<div class=\"li\""_s + style + u"><span class=\"mk\">"_s + marker + u"</span><div class=\"tx\">"_s
        + _runs(parseInlineRuns(b.text)) + u"</div></div>"_s;
}

QString PrintWriter::_paragraph(const BlockLayout &layout)
{
    const QList<InlineRun> runs = parseInlineRuns(layout.block.text);
    // A paragraph whose first piece has no letter to raise (or is an image) prints plainly.
    if (!layout.dropCap || runs.isEmpty() || runs.first().text.isEmpty() || runs.first().imageSrc)
        return u"<p class=\"para\">"_s + _runs(runs) + u"</p>"_s;

    const InlineRun &first = runs.first();
    // A character outside the basic plane takes two UTF-16 units. Cutting after the first would
    // leave half a character in the cap and the other half in the rest.
    const qsizetype capLength = first.text.at(0).isHighSurrogate() && first.text.size() > 1
            && first.text.at(1).isLowSurrogate()
        ? 2
        : 1;
    const QString cap = first.text.left(capLength);
    const QString rest = first.text.mid(capLength);

    QList<InlineRun> toWrite;
    if (!rest.isEmpty()) {
        // The rest is a copy of the first run, so it keeps the same formatting and link and _runs
        // treats it like any other run.
        InlineRun restRun = first;
        restRun.text = rest;
        toWrite.append(restRun);
    }
    toWrite.append(runs.mid(1));

    // A link that is nothing but the cap letter: its marker goes right after the cap, since no
    // link element is written for it.
    QString marker;
    // Settled before _runs is called below, so the cap's target takes its number ahead of the
    // links later in the paragraph.
    const std::optional<QString> target = webLink(first);
    if (rest.isEmpty() && target && !first.isBareUrl) {
        // When a later run carries the same link index, _runs opens the link there and writes the
        // marker at its end; one here as well would print it twice.
        bool continues = false;
        for (qsizetype i = 1; i < runs.size(); ++i)
            continues = continues || webLinkIndex(runs.at(i)) == first.linkIndex;
        if (!continues && !_sameAsUrl(cap, *target))
            marker = footnoteMarker(*target);
    }
    return u"<p class=\"para dropcap\"><span class=\"cap\">"_s + escapeHtmlText(cap) + u"</span>"_s + marker
        + _runs(toWrite) + u"</p>"_s;
}

QString PrintWriter::_runs(const QList<InlineRun> &runs)
{
    struct OpenLink {
        // The run's link index, used to notice where a link ends; the footnote number comes from
        // numberOf.
        int number = 0;
        QString target;
        bool bare = false;
        QString text;
    };
    std::optional<OpenLink> open;
    QString out;
    const auto close = [&] {
        if (!open)
            return;
        out += u"</a>"_s;
        if (!open->bare && !_sameAsUrl(open->text, open->target))
            out += footnoteMarker(open->target);
        open.reset();
    };

    for (const InlineRun &run : runs) {
        // An image leaves an open link as it is, so a picture between two runs of one link does
        // not split it and bring a second marker.
        if (run.imageSrc) {
            out += _image(run);
            continue;
        }
        const std::optional<int> number = webLinkIndex(run);
        // Runs of one link share an index, so a link that is partly bold stays a single element. A
        // change of index, or from link to plain text, closes the old one before the next can
        // open.
        if (number != (open ? std::optional<int>(open->number) : std::nullopt)) {
            close();
            if (const std::optional<QString> target = webLink(run)) {
                out += u"<a class=\"lnk\" href=\""_s + escapeHtmlAttribute(*target) + u"\">"_s;
                open = OpenLink{number.value_or(-1), *target, run.isBareUrl, {}};
            }
        }
        // Gathers the text of all runs of the link, since the comparison in close() needs the
        // whole wording and not just the last piece.
        if (open)
            open->text += run.text;

        QStringList classes;
        if (run.bold)
            classes << u"b"_s;
        if (run.italic)
            classes << u"i"_s;
        if (run.code)
            classes << u"c"_s;
        const QString content = run.code ? escapeHtmlText(run.text) : _lines(run.text);
        if (classes.isEmpty())
            out += content;
        else
            out += u"<span class=\""_s + classes.join(u' ') + u"\">"_s + content + u"</span>"_s;
    }
    close();
    return out;
}

QString PrintWriter::_image(const InlineRun &run) const
{
    const QString source = run.imageSrc.value_or(QString());
    // A source that was never stored or fetched is not in the map, and the image falls back to
    // words below.
    const auto found = m_images.constFind(source);
    if (found != m_images.cend() && isJobFolderPath(*found)) {
        return u"<img class=\"img\" src=\""_s + escapeHtmlAttribute(*found) + u"\" alt=\""_s
            + escapeHtmlAttribute(run.text) + u"\">"_s;
    }
    QString alt = run.text;
    if (alt.isEmpty())
        alt = source.startsWith(u"attachments/"_s) ? u"Image not available on this device"_s : u"[image]"_s;
    return u"<span class=\"alt\">"_s + escapeHtmlText(alt) + u"</span>"_s;
}

QString PrintWriter::_code(const NoteBlock &block, qsizetype index) const
{
    const CodeParts code = NoteBlock::splitCode(block.text);
    // Highlighting is optional: a block without an entry prints its escaped source. With an entry,
    // the spans supply the whole text and the body from splitCode is not used.
    const auto spans = m_codeSpans.constFind(index);
    const QString body = spans != m_codeSpans.cend() ? _hl(*spans) : escapeHtmlText(code.body);
    QString out = u"<div class=\"code\">"_s;
    if (!code.lang.isEmpty())
        out += u"<div class=\"lang\">"_s + escapeHtmlText(code.lang.toLower()) + u"</div>"_s;
    return out + u"<pre>"_s + body + u"</pre></div>"_s;
}

QString PrintWriter::_hl(const QList<HlSpan> &spans) const
{
    QString out;
    for (const HlSpan &span : spans) {
        // A span holds either text or nested spans; text wins if both are set, and a span with
        // neither adds nothing.
        const QString inner = span.text ? escapeHtmlText(*span.text)
            : span.children             ? _hl(*span.children)
                                        : QString();
        if (span.className) {
            // A dot in a class name would have to be escaped in a style sheet selector, so
            // "title.function" becomes "hl-title-function".
            out += u"<span class=\"hl-"_s + escapeHtmlAttribute(QString(*span.className).replace(u'.', u'-'))
                + u"\">"_s + inner + u"</span>"_s;
        } else {
            out += inner;
        }
    }
    return out;
}

QString PrintWriter::_table(const NoteBlock &block)
{
    // A table needs its header line and the delimiter line below it; a lone line is no table.
    qsizetype lines = 0;
    // Blank lines do not count, so a header followed only by empty lines still counts as one line
    // and prints nothing.
    for (const QString &line : block.text.split(u'\n'))
        lines += trimWs(line).isEmpty() ? 0 : 1;
    const MarkdownTable table = parseTable(block.text);
    if (lines < 2 || table.header.isEmpty())
        return {};

    QString out = u"<div class=\"tbl\"><table><thead><tr>"_s;
    for (qsizetype c = 0; c < table.header.size(); ++c) {
        // Header cells, like headings, are not parsed for inline runs, unlike the body cells
        // below. value() gives a default instead of failing when the delimiter line has fewer
        // columns than the header.
        out += u"<th"_s + alignClass(table.aligns.value(c)) + u"><div class=\"cv\">"_s
            + _lines(decodeEntities(table.header.at(c))) + u"</div></th>"_s;
    }
    out += u"</tr></thead><tbody>"_s;
    for (const QStringList &row : table.rows) {
        out += u"<tr>"_s;
        for (qsizetype c = 0; c < row.size(); ++c) {
            out += u"<td"_s + alignClass(table.aligns.value(c)) + u"><div class=\"cv\">"_s
                + _runs(parseInlineRuns(row.at(c))) + u"</div></td>"_s;
        }
        out += u"</tr>"_s;
    }
    return out + u"</tbody></table></div>"_s;
}

// Lists the targets in the order of their numbers: the entry at 0 is printed as 1, matching
// numberOf. Without any marker there is no section at all. Links whose text already shows the
// address were never numbered and so do not appear.
QString PrintWriter::endnotes() const
{
    if (m_links.isEmpty())
        return {};
    QString out = u"<section class=\"endnotes\"><div class=\"rule\"></div><div class=\"label\">LINKS</div><ol>"_s;
    for (qsizetype i = 0; i < m_links.size(); ++i) {
        const QString &target = m_links.at(i);
        out += u"<li><span class=\"n\">"_s + QString::number(i + 1) + u"</span><a class=\"u\" href=\""_s
            + escapeHtmlAttribute(target) + u"\">"_s + escapeHtmlText(target) + u"</a></li>"_s;
    }
    return out + u"</ol></section>"_s;
}

} // namespace orvane
