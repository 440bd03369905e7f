/*
 * Draws a code block by flattening its tree of highlighted spans into one paragraph with a format
 * for each piece of text. Setting the code or the spans asks for a new layout, and layOut then
 * builds style, theme and paragraph afresh and sizes the item from the result. Code and spans
 * arrive separately, so for a while they may not match; paragraphOf then shows the code plain.
 */
#include "core/widgets/document/code_text.h"

#include <cmath>

namespace orvane {

namespace {

// Family and size come from the font; the style adds only slant and colour.
QTextCharFormat formatOf(const CodeStyle &style, const QFont &font)
{
    QTextCharFormat format;
    QFont styled = font;
    styled.setItalic(style.italic);
    format.setFont(styled, QTextCharFormat::FontPropertiesAll);
    format.setForeground(style.color);
    return format;
}

// Goes depth first, a span's own text before its children. The start is read before the text is
// appended: "if" after four characters gets start 4 and length 2, so the ranges follow one another
// without gaps.
void appendSpans(StyledParagraph &paragraph, const QList<HlSpan> &spans, const CodeStyle &inherited,
                 const CodeTheme &theme, const QFont &font)
{
    for (const HlSpan &span : spans) {
        // A missing class and an unknown one both end in the inherited style, which is also passed
        // on to the children.
        const CodeStyle *own = span.className ? theme.find(*span.className) : nullptr;
        const CodeStyle &style = own ? *own : inherited;
        if (span.text && !span.text->isEmpty()) {
            QTextLayout::FormatRange range;
            range.start = int(paragraph.text.size());
            range.length = int(span.text->size());
            range.format = formatOf(style, font);
            paragraph.formats.append(range);
            paragraph.text.append(*span.text);
        }
        if (span.children)
            appendSpans(paragraph, *span.children, style, theme, font);
    }
}

// Line breaks of the code become line separators, which the text layout breaks at; offsets stay.
QString forLayout(QString text)
{
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

} // namespace

CodeText::CodeText(QQuickItem *parent)
    : StyledTextItem(parent)
{
}

void CodeText::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    Q_EMIT codeChanged();
    relayout();
}

QVariant CodeText::spans() const
{
    return m_spans ? QVariant::fromValue(*m_spans) : QVariant();
}

void CodeText::setSpans(const QVariant &spans)
{
    std::optional<QList<HlSpan>> next;
    // The exact type is required, since canConvert alone could also accept a value of another
    // type. Anything else clears the spans.
    if (spans.canConvert<QList<HlSpan>>() && spans.metaType() == QMetaType::fromType<QList<HlSpan>>())
        next = spans.value<QList<HlSpan>>();
    // Plain code that stays plain needs no signal or layout.
    if (!next && !m_spans)
        return;
    m_spans = std::move(next);
    Q_EMIT codeChanged();
    relayout();
}

StyledParagraph CodeText::paragraphOf(const QString &code, const std::optional<QList<HlSpan>> &spans,
                                      const CodeTheme &theme, const CodeStyle &base, const QFont &font)
{
    StyledParagraph paragraph;
    if (spans)
        appendSpans(paragraph, *spans, base, theme, font);
    // Spans that do not spell the code (they always should) fall back to the plain code.
    if (!spans || paragraph.text != code) {
        paragraph = StyledParagraph{};
        if (!code.isEmpty()) {
            QTextLayout::FormatRange range;
            range.start = 0;
            range.length = int(code.size());
            range.format = formatOf(base, font);
            paragraph.formats.append(range);
            paragraph.text = code;
        }
    }
    // Done after the comparison with the code, which still has its plain line breaks.
    paragraph.text = forLayout(paragraph.text);
    return paragraph;
}

// Reads the paragraph of the last layOut, so it reflects a change only after the layout has run.
QList<QColor> CodeText::characterColors() const
{
    QList<QColor> colors(m_paragraph.text.size());
    for (const QTextLayout::FormatRange &range : m_paragraph.formats) {
        for (int i = range.start; i < range.start + range.length; ++i)
            colors[i] = range.format.foreground().color();
    }
    return colors;
}

// The offered width is ignored: the item takes the natural width of its longest line.
void CodeText::layOut(qreal)
{
    const CodeStyle base = codeBaseStyle(OrvaneType::standard().scaled(style().scale), colors());
    const CodeTheme theme = codeTheme(colors(), base);
    InlineLook look = InlineLook::of(base.text, colors(), base.color);
    m_paragraph = paragraphOf(m_code, m_spans, theme, base, look.font);
    auto layout = std::make_shared<StyledTextLayout>(m_paragraph, look, false);
    layout->layout(0);
    // Rounded up, so that a fractional width does not cut into the end of the longest line.
    setImplicitSize(std::ceil(layout->naturalWidth()), layout->height());
    setPlaced({Placed{layout, QPointF(0, 0)}});
}

} // namespace orvane
