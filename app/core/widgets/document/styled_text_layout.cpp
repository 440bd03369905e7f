/*
 * Sets a paragraph with QTextLayout on a grid of equally high lines. The constructor prepares the
 * text, its formats and the baseline offset; layout() must then run before lines can be measured,
 * drawn or searched, and may run again for another width. Vertical positions follow from the line
 * index and the line height alone, so lineAt() finds a line by division.
 */
#include "core/widgets/document/styled_text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace orvane {

namespace {

// Wide enough for any line of a note, small enough for the layout's fixed-point numbers.
constexpr qreal kUnlimitedWidth = 1.0e6;

} // namespace

StyledTextLayout::StyledTextLayout(StyledParagraph paragraph, const InlineLook &look, bool wrap)
    : m_paragraph(std::move(paragraph))
    , m_lineHeight(look.lineHeight)
{
    const QFontMetricsF metrics(look.font);
    // Half of the space left over goes above the text. With a line height of 26, an ascent of 15
    // and a descent of 5, 6 are left over and the baseline sits at 3 + 15 = 18.
    m_baselineOffset = (m_lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    m_layout = std::make_unique<QTextLayout>(m_paragraph.text, look.font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    m_layout->setTextOption(option);
    m_layout->setFormats(QList<QTextLayout::FormatRange>(m_paragraph.formats.cbegin(), m_paragraph.formats.cend()));
    // Otherwise QTextLayout drops most of its layout data in endLayout() and has to rebuild it for
    // drawing.
    m_layout->setCacheEnabled(true);
}

StyledTextLayout::~StyledTextLayout() = default;

void StyledTextLayout::layout(qreal width, int stopAfter)
{
    const qreal lineWidth = width > 0 ? width : kUnlimitedWidth;
    m_layout->beginLayout();
    int index = 0;
    while (stopAfter <= 0 || index < stopAfter) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        // A line is positioned by its top, so its own ascent is taken off to put the baseline on
        // the grid. With a line height of 26 and a baseline offset of 18, a second line with an
        // ascent of 12 goes to 32 and has its baseline at 44.
        line.setPosition(QPointF(0, index * m_lineHeight + m_baselineOffset - line.ascent()));
        ++index;
    }
    m_layout->endLayout();
}

int StyledTextLayout::lineCount() const
{
    // QTextLayout makes a line even for an empty text; counting 0 gives such a paragraph no
    // height.
    return m_paragraph.text.isEmpty() ? 0 : m_layout->lineCount();
}

qreal StyledTextLayout::height() const
{
    return lineCount() * m_lineHeight;
}

qreal StyledTextLayout::naturalWidth() const
{
    qreal widest = 0;
    for (int i = 0; i < lineCount(); ++i)
        widest = std::max(widest, m_layout->lineAt(i).naturalTextWidth());
    return widest;
}

qreal StyledTextLayout::baseline(int index) const
{
    return index * m_lineHeight + m_baselineOffset;
}

qreal StyledTextLayout::ascent(int index) const
{
    return m_layout->lineAt(index).ascent();
}

qsizetype StyledTextLayout::lineEnd(int index) const
{
    const QTextLine line = m_layout->lineAt(index);
    return line.textStart() + line.textLength();
}

int StyledTextLayout::lineAt(qreal y) const
{
    if (y < 0)
        return -1;
    const int index = int(y / m_lineHeight);
    return index < lineCount() ? index : -1;
}

void StyledTextLayout::draw(QPainter *painter, QPointF origin) const
{
    if (lineCount() == 0)
        return;
    m_layout->draw(painter, origin);
}

std::optional<QString> StyledTextLayout::linkAt(QPointF point) const
{
    const int index = lineAt(point.y());
    if (index < 0 || m_paragraph.links.isEmpty())
        return std::nullopt;
    const QTextLine line = m_layout->lineAt(index);
    const qsizetype lineStart = line.textStart();
    const qsizetype lineStop = lineStart + line.textLength();
    for (const StyledLink &link : m_paragraph.links) {
        // Only the part of the link on this line counts, as a link may wrap. A link over [10, 30)
        // on a line over [20, 40) is tested as [20, 30).
        const qsizetype start = std::max(link.start, lineStart);
        const qsizetype end = std::min(link.start + link.length, lineStop);
        if (end <= start)
            continue;
        const qreal left = line.cursorToX(int(start));
        const qreal right = line.cursorToX(int(end));
        // In right-to-left text the start of the link lies to the right of its end, hence min and
        // max.
        if (point.x() >= std::min(left, right) && point.x() < std::max(left, right))
            return link.target;
    }
    return std::nullopt;
}

} // namespace orvane
