/*
 * Turns a list of inline runs into one laid-out paragraph and hands its size, line count and
 * baseline to the item.
 */
#include "core/widgets/document/inline_text.h"

#include <cmath>

namespace orvane {

InlineText::InlineText(QQuickItem *parent)
    : StyledTextItem(parent)
{
}

void InlineText::setRuns(const QVariant &runs)
{
    setRunList(runs.value<QList<InlineRun>>());
}

void InlineText::setRunList(QList<InlineRun> runs)
{
    m_runs = std::move(runs);
    Q_EMIT runsChanged();
    relayout();
}

void InlineText::layOut(qreal width)
{
    const InlineLook look = this->look();
    const StyledParagraph paragraph = styledParagraph(m_runs, look);
    auto layout = std::make_shared<StyledTextLayout>(paragraph, look);
    // This pass has no width limit and so measures the natural width, rounded up (120.3 gives
    // 121). Only a text wider than the item needs the second, wrapping pass.
    layout->layout(0);
    const qreal natural = std::ceil(layout->naturalWidth());
    if (width > 0 && natural > width)
        layout->layout(width);
    m_lineCount = layout->lineCount();
    setImplicitSize(natural, layout->height());
    setBaselineOffset(layout->lineCount() > 0 ? layout->baseline(0) : 0);
    setPlaced({Placed{layout, QPointF(0, 0)}});
}

} // namespace orvane
