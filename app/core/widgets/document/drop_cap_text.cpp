/*
 * Draws a drop-cap paragraph as a Qt Quick item. A changed text or rich flag triggers a relayout,
 * and layOut builds the input from the item's style, stores the result that the property getters
 * read, and hands the positioned parts to the base class.
 */
#include "core/widgets/document/drop_cap_text.h"

#include <cmath>

namespace orvane {

DropCapText::DropCapText(QQuickItem *parent)
    : StyledTextItem(parent)
{
}

void DropCapText::setText(const QString &text)
{
    if (m_text == text)
        return;
    // Stored before the signal, so handlers that read the property already see the new text.
    m_text = text;
    Q_EMIT textChanged();
    relayout();
}

void DropCapText::setRich(bool rich)
{
    if (m_rich == rich)
        return;
    m_rich = rich;
    Q_EMIT textChanged();
    relayout();
}

QString DropCapText::headText() const
{
    return m_dropCap.head ? m_dropCap.head->text() : QString();
}

QString DropCapText::tailText() const
{
    return m_dropCap.tail ? m_dropCap.tail->text() : QString();
}

void DropCapText::layOut(qreal width)
{
    const InlineLook look = this->look();
    DropCapInput input;
    input.paragraph = m_rich ? styledParagraph(parseInlineRuns(m_text), look) : plainParagraph(m_text, look);
    input.look = look;
    const OrvaneTextStyle style = this->style();
    // The item's own size wins, then the style's, then 16; zero or less counts as unset. The line
    // height factor below follows the same order.
    input.fontSize = fontSize() > 0 ? fontSize() : (style.baseSize > 0 ? style.baseSize : 16);
    input.heightFactor = lineHeightFactor() > 0 ? lineHeightFactor() : (style.height > 0 ? style.height : 1.3);
    input.textScale = style.scale;
    input.rich = m_rich;
    m_dropCap = layoutDropCap(input, width);

    // Empty text yields neither a whole layout nor a capital, so the empty list replaces the parts
    // placed earlier and the height becomes 0.
    QList<Placed> placed;
    if (m_dropCap.whole) {
        placed.append(Placed{m_dropCap.whole, QPointF(0, 0)});
        setBaselineOffset(m_dropCap.whole->lineCount() > 0 ? m_dropCap.whole->baseline(0) : 0);
    } else if (m_dropCap.hasCap) {
        placed.append(Placed{m_dropCap.cap, QPointF(0, m_dropCap.capTop)});
        placed.append(Placed{m_dropCap.head, QPointF(m_dropCap.capWidth + kDropCapGap, 0)});
        if (m_dropCap.tail)
            placed.append(Placed{m_dropCap.tail, QPointF(0, m_dropCap.headHeight)});
        setBaselineOffset(m_dropCap.head->lineCount() > 0 ? m_dropCap.head->baseline(0) : 0);
    }
    setPlaced(std::move(placed));
    // Rounded up so that a fractional height still fits: 61.2 becomes 62.
    setImplicitHeight(std::ceil(m_dropCap.height));
}

} // namespace orvane
