/*
 * Lays out, places and paints a text whose characters fade in. Text goes from setText to the
 * model, whose frameChanged comes back to onFrame; a changed text is laid out again there, while a
 * mere change of opacity only repaints. A child canvas does the painting: placeCanvas fits it to
 * the visible part, and its paint calls back into paintText, which draws the model's current runs
 * from the stored layout. Model and layout share character indexes, so the laid-out string must
 * keep the length of the model's text.
 */
#include "features/capture/flowing_text.h"

#include <QGlyphRun>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
constexpr qreal kUnbounded = 1e7;
} // namespace

// Paints the part of its FlowingText that shows; it covers exactly that part, so its texture
// never grows with the text.
class FlowingTextCanvas : public QQuickPaintedItem
{
public:
    explicit FlowingTextCanvas(FlowingText *text)
        : QQuickPaintedItem(text)
        , m_text(text)
    {
        setAntialiasing(true);
    }

    void paint(QPainter *painter) override
    {
        // The painter starts at the canvas's own corner, while the layout uses the coordinates of
        // the FlowingText. With the canvas at y 100, shifting by -100 makes layout line y 100 land
        // on the top edge.
        painter->translate(-x(), -y());
        m_text->paintText(painter, QRectF(x(), y(), width(), height()));
    }

private:
    FlowingText *m_text;
};

FlowingText::FlowingText(QQuickItem *parent)
    : QQuickItem(parent)
    , m_canvas(new FlowingTextCanvas(this))
{
    connect(&m_model, &FlowingTextModel::frameChanged, this, &FlowingText::onFrame);
    connect(&m_model, &FlowingTextModel::revealingChanged, this, &FlowingText::revealingChanged);
}

FlowingText::~FlowingText() = default;

void FlowingText::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Until the item is complete the text is only stored; componentComplete hands it over. The
    // model treats its first text specially, so it must not get one before its pacing is set.
    if (m_complete)
        m_model.setText(text);
    Q_EMIT textChanged();
}

void FlowingText::setPaced(bool paced)
{
    // Ignored once the item is complete, and then without a signal.
    if (m_model.paced() == paced || m_complete)
        return;
    m_model.setPaced(paced);
    Q_EMIT pacedChanged();
}

void FlowingText::setPaceMs(int paceMs)
{
    if (m_model.paceMs() == paceMs || m_complete)
        return;
    m_model.setPaceMs(paceMs);
    Q_EMIT paceMsChanged();
}

void FlowingText::setFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    relayout();
    Q_EMIT fontChanged();
}

void FlowingText::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    // Colour does not move glyphs, so a repaint is enough; font and line height need a new layout.
    m_canvas->update();
    Q_EMIT colorChanged();
}

void FlowingText::setLineHeight(qreal lineHeight)
{
    if (qFuzzyCompare(m_lineHeight, lineHeight))
        return;
    m_lineHeight = lineHeight;
    relayout();
    Q_EMIT lineHeightChanged();
}

void FlowingText::setVisibleTop(qreal top)
{
    if (qFuzzyCompare(m_visibleTop, top))
        return;
    m_visibleTop = top;
    placeCanvas();
    Q_EMIT visibleChanged();
}

void FlowingText::setVisibleHeight(qreal height)
{
    if (qFuzzyCompare(m_visibleHeight, height))
        return;
    m_visibleHeight = height;
    placeCanvas();
    Q_EMIT visibleChanged();
}

void FlowingText::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    // Pace and pacing are known now, whatever order QML set them in.
    m_model.setText(m_text);
}

void FlowingText::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only a new width breaks the lines differently. A new height, including one that relayout
    // causes through the implicit height, just moves the canvas. m_laidOutWidth starts at -1, so
    // the first width differs from it.
    if (!qFuzzyCompare(newGeometry.width(), m_laidOutWidth))
        relayout();
    placeCanvas();
}

void FlowingText::onFrame()
{
    // m_laidOut is the text the current layout was made from. On most ticks it still matches and
    // the costly layout is kept.
    if (m_model.shown() != m_laidOut)
        relayout();
    m_canvas->update();
}

void FlowingText::relayout()
{
    m_laidOut = m_model.shown();
    m_laidOutWidth = width();
    // QTextLayout breaks lines only at the line separator; the index of every character stays.
    QString text = m_laidOut;
    // Swaps one character for one. Removing or adding any here would shift the model's run indexes
    // against the layout.
    text.replace(u'\n', QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    const int previousLines = lineCount();
    qreal y = 0;
    qreal widest = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        // Before the item has a width, each line is as long as its text.
        line.setLineWidth(m_laidOutWidth > 0 ? m_laidOutWidth : kUnbounded);
        const qreal height = m_lineHeight > 0 ? m_lineHeight : line.height();
        // The extra space of a tall line is shared above and below the glyphs.
        line.setPosition(QPointF(0, y + (height - line.height()) / 2));
        y += height;
        widest = std::max(widest, line.naturalTextWidth());
    }
    m_layout->endLayout();
    setImplicitWidth(std::ceil(widest));
    setImplicitHeight(std::ceil(y));
    placeCanvas();
    m_canvas->update();
    if (previousLines != lineCount())
        Q_EMIT lineCountChanged();
}

void FlowingText::placeCanvas()
{
    qreal top = 0;
    qreal bottom = height();
    // A negative visible height means no window is set, and the canvas covers the whole item.
    if (m_visibleHeight >= 0) {
        top = std::clamp(m_visibleTop, 0.0, height());
        bottom = std::clamp(m_visibleTop + m_visibleHeight, top, height());
    }
    m_canvas->setX(0);
    // Rounds outwards to whole pixels so that no edge row is lost: a window from 100.4 to 400.4
    // puts the canvas at y 100 with height 301.
    m_canvas->setY(std::floor(top));
    m_canvas->setSize(QSizeF(width(), std::ceil(bottom) - std::floor(top)));
    m_canvas->setVisible(bottom > top);
}

void FlowingText::paintText(QPainter *painter, const QRectF &clip) const
{
    if (!m_layout || m_laidOut.isEmpty())
        return;
    // The characters of the lines that show.
    int from = -1;
    int to = -1;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const QRectF rect = line.rect();
        // Lines outside the clip are passed over. `from` is set by the first line that shows and
        // `to` moves on with each further one, so together they span whole lines.
        if (rect.bottom() < clip.top() || rect.top() > clip.bottom())
            continue;
        if (from < 0)
            from = line.textStart();
        to = line.textStart() + line.textLength();
    }
    if (from < 0)
        return;

    painter->setRenderHint(QPainter::TextAntialiasing);
    const FlowingTextModel::Runs runs = m_model.runs();
    // With plainEnd 40, startedEnd 50 and visible characters 30 to 60, this draws 30 to 40 in one
    // go, the loop below fades 40 to 50, and 50 to 60 stays blank. If plainEnd lies before `from`,
    // the range is empty and drawRange returns.
    drawRange(painter, from, std::min(to, runs.plainEnd), m_color);
    // Each fading character in its own run; neighbours of equal opacity share one.
    int k = std::max(runs.plainEnd, from);
    const int end = std::min(runs.startedEnd, to);
    while (k < end) {
        // alphas begins at plainEnd, not at the first visible character, hence the offset in each
        // lookup.
        const double alpha = runs.alphas[std::size_t(k - runs.plainEnd)];
        // Steps by cursor position so that a surrogate pair or a letter with combining marks is
        // drawn as a whole, with the opacity of its first code unit. Such a step can pass `end`,
        // which is why the draw call limits it.
        int next = m_layout->nextCursorPosition(k);
        while (next < end && runs.alphas[std::size_t(next - runs.plainEnd)] == alpha)
            next = m_layout->nextCursorPosition(next);
        // A character between started ones can still be waiting for its own start; its opacity is
        // 0 and nothing is drawn.
        if (alpha > 0) {
            QColor color = m_color;
            // Scales the text colour's own alpha: 0.8 at half fade gives 0.4.
            color.setAlphaF(float(m_color.alphaF() * alpha));
            drawRange(painter, k, std::min(next, end), color);
        }
        k = next;
    }
    // The tail from runs.startedEnd on is not drawn: it only holds its place in the layout.
}

void FlowingText::drawRange(QPainter *painter, int from, int to, const QColor &color) const
{
    if (to <= from)
        return;
    painter->setPen(color);
    // The glyph positions already contain the line positions set in relayout, so the runs are
    // drawn at the origin.
    const QList<QGlyphRun> glyphs = m_layout->glyphRuns(from, to - from);
    for (const QGlyphRun &run : glyphs)
        painter->drawGlyphRun(QPointF(0, 0), run);
}

} // namespace orvane
