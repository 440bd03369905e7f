/*
 * Builds the characters, format ranges and links that a text layout needs from a block's inline
 * runs, and cuts a block's text into text and image pieces. styledParagraph() takes each run's
 * format from runFormat() and adds the run through append(), while slice() cuts a finished
 * paragraph and moves its offsets to the new start. Offsets count QString code units from the
 * start of the paragraph's text. openInlineLink() is the gate a link target passes before the
 * desktop sees it.
 */
#include "core/widgets/document/styled_paragraph.h"

#include "core/data/attachments/attachment_refs.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

constexpr qreal kInlineCodeScale = 0.88;
constexpr double kLinkUnderlineOpacity = 0.6;

QTextCharFormat baseFormat(const InlineLook &look)
{
    QTextCharFormat format;
    format.setFont(look.font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(look.color);
    if (look.strikeOut)
        format.setFontStrikeOut(true);
    return format;
}

// The range is measured before the text is added, since its start is the text's length so far.
// That keeps the ranges in order and without gaps; empty text adds no range of length zero.
void append(StyledParagraph &paragraph, const QString &text, const QTextCharFormat &format)
{
    if (text.isEmpty())
        return;
    QTextLayout::FormatRange range;
    range.start = int(paragraph.text.size());
    range.length = int(text.size());
    range.format = format;
    paragraph.formats.append(range);
    paragraph.text.append(text);
}

} // namespace

InlineLook InlineLook::of(const OrvaneTextStyle &style, const OrvaneColors &colors, const QColor &color, qreal baseSize,
                          qreal height, bool italic)
{
    // A size of zero or below means the style's own. With a base size of 20, a scale of 1.5 and a
    // height factor of 1.4, the pixel size is 30 and the line height 42: the line height grows
    // with the text scale.
    const qreal base = baseSize > 0 ? baseSize : style.baseSize;
    InlineLook look;
    look.font = style.fontAt(base);
    look.font.setItalic(italic);
    look.pixelSize = base * style.scale;
    look.lineHeight = look.pixelSize * (height > 0 ? height : style.height);
    look.color = color;
    look.accent = colors.accent;
    look.ink = colors.ink;
    look.accentSoft = colors.accentSoft;
    return look;
}

StyledParagraph StyledParagraph::slice(qsizetype from, qsizetype to, bool live) const
{
    // `to` is clamped against the already clamped `from`, so a reversed range gives an empty slice
    // and not a negative length. In a text of 10 characters, 8 to 20 becomes 8 to 10.
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    StyledParagraph part;
    part.text = text.mid(from, to - from);
    for (const QTextLayout::FormatRange &range : formats) {
        const qsizetype start = std::max<qsizetype>(range.start, from);
        const qsizetype end = std::min<qsizetype>(range.start + range.length, to);
        if (end <= start)
            continue;
        // A copy keeps the format, and only the offsets change. A range over [2, 9) in the slice
        // [5, 8) becomes start 0, length 3.
        QTextLayout::FormatRange cut = range;
        cut.start = int(start - from);
        cut.length = int(end - start);
        part.formats.append(cut);
    }
    if (live) {
        for (const StyledLink &link : links) {
            // A link that began before the range (in the drop capital, or in the text beside it)
            // does not answer taps here.
            if (link.start < from || link.start >= to)
                continue;
            const qsizetype end = std::min(link.start + link.length, to);
            part.links.append(StyledLink{link.start - from, end - link.start, link.target});
        }
    }
    return part;
}

QTextCharFormat runFormat(const InlineRun &run, const InlineLook &look)
{
    QTextCharFormat format = baseFormat(look);
    // Font changes gather in this copy and reach the format in one setFont() at the end. The
    // colours set on the format in between are no font properties, so they survive that call.
    QFont font = look.font;
    if (run.italic)
        font.setItalic(true);
    if (run.bold)
        font.setWeight(QFont::Bold);
    if (run.link) {
        format.setForeground(look.accent);
        format.setFontUnderline(true);
        format.setUnderlineColor(withOpacity(look.accent, kLinkUnderlineOpacity));
    }
    // Comes after the link branch so that `ink` replaces the link's accent colour in a run that is
    // both.
    if (run.code) {
        font.setFamilies({QString::fromUtf16(OrvaneFamilies::mono)});
        font.setPointSizeF(look.font.pointSizeF() * kInlineCodeScale);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        format.setForeground(look.ink);
        format.setBackground(look.accentSoft);
    }
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    // setFont replaces the decorations with the font's own.
    if (run.link)
        format.setFontUnderline(true);
    if (look.strikeOut)
        format.setFontStrikeOut(true);
    return format;
}

StyledParagraph styledParagraph(const QList<InlineRun> &runs, const InlineLook &look)
{
    StyledParagraph paragraph;
    for (const InlineRun &run : runs) {
        if (run.imageSrc)
            continue;
        // Read before append() makes the text longer, because the link begins where this run's
        // text will. After "see ", a link run "here" gets start 4 and length 4.
        const qsizetype start = paragraph.text.size();
        append(paragraph, run.text, runFormat(run, look));
        if (run.link && !run.text.isEmpty())
            paragraph.links.append(StyledLink{start, run.text.size(), *run.link});
    }
    return paragraph;
}

StyledParagraph plainParagraph(const QString &text, const InlineLook &look)
{
    StyledParagraph paragraph;
    append(paragraph, text, baseFormat(look));
    return paragraph;
}

bool openInlineLink(const QString &target)
{
    const QUrl url(target, QUrl::TolerantMode);
    // A relative path has no host and stops here, before its scheme is looked at.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http"_s && scheme != u"https"_s)
        return false;
    return QDesktopServices::openUrl(url);
}

QList<InlinePiece> inlinePieces(const QString &text)
{
    QList<InlinePiece> pieces;
    for (const InlineRun &run : parseInlineRuns(text)) {
        if (run.imageSrc) {
            pieces.append(InlinePiece{{}, run.imageSrc, run.text});
            continue;
        }
        // A text piece begins only at the very start or after an image; other text runs join the
        // last piece. Two text runs, an image and a text run give three pieces.
        if (pieces.isEmpty() || pieces.last().imageSource)
            pieces.append(InlinePiece{});
        pieces.last().runs.append(run);
    }
    // Blank text between two images would only add an empty line.
    pieces.removeIf([](const InlinePiece &piece) {
        // One run with visible text keeps the whole piece, blank runs included. A block made only
        // of blank text ends up with no pieces.
        return !piece.imageSource
            && std::all_of(piece.runs.cbegin(), piece.runs.cend(),
                           [](const InlineRun &run) { return run.text.trimmed().isEmpty(); });
    });
    return pieces;
}

QString imagePlaceholder(const QString &alt)
{
    return alt.isEmpty() ? u"[image]"_s : alt;
}

QString imageFailureText(const QString &source, const QString &alt)
{
    if (alt.isEmpty() && parseAttachmentRef(source))
        return u"Image not available on this device"_s;
    return imagePlaceholder(alt);
}

} // namespace orvane
