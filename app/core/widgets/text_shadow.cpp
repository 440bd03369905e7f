/*
 * Draws a text's glyphs into an alpha mask, blurs it with SoftShadow and paints it in one colour.
 * The mask is cached: a new text, font, blur or size drops it through invalidate, and the next
 * paint makes it again.
 */
#include "core/widgets/text_shadow.h"

#include "core/widgets/soft_shadow.h"

#include <QPainter>

#include <cmath>

namespace orvane {

TextShadow::TextShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TextShadow::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    invalidate();
    Q_EMIT textChanged();
}

void TextShadow::setFont(const QFont &font)
{
    if (m_font == font)
        return;
    m_font = font;
    invalidate();
    Q_EMIT fontChanged();
}

void TextShadow::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    // Colour is applied at paint time, so the blurred mask stays valid.
    update();
    Q_EMIT colorChanged();
}

void TextShadow::setBlur(qreal blur)
{
    if (qFuzzyCompare(m_blur, blur))
        return;
    m_blur = std::max<qreal>(0, blur);
    invalidate();
    Q_EMIT blurChanged();
}

qreal TextShadow::margin() const
{
    return SoftShadow::marginFor(m_blur);
}

void TextShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A new size can change the word wrapping, so the glyphs must be laid out again; a mere move
    // keeps the mask.
    if (newGeometry.size() != oldGeometry.size())
        invalidate();
}

void TextShadow::invalidate()
{
    m_mask = QImage();
    update();
}

void TextShadow::paint(QPainter *painter)
{
    const int side = int(margin());
    const QSize size(int(std::ceil(width())), int(std::ceil(height())));
    // The item's size includes the margins, so nothing is left for the text unless it exceeds
    // both. With blur 4 the margin is 9, and an item 118 wide leaves 100.
    if (m_text.isEmpty() || size.width() <= 2 * side || size.height() <= 2 * side)
        return;
    if (m_mask.isNull()) {
        QImage mask(size, QImage::Format_Alpha8);
        mask.fill(0);
        QPainter glyphs(&mask);
        glyphs.setFont(m_font);
        glyphs.setPen(Qt::black);
        const QRectF box(side, side, size.width() - 2 * side, size.height() - 2 * side);
        // Alignment and wrapping must match those of the text item above, or the shadow's lines
        // break elsewhere.
        glyphs.drawText(box, int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap), m_text);
        // Painting has to end before blurMask changes the pixels.
        glyphs.end();
        SoftShadow::blurMask(mask, m_blur);
        m_mask = mask;
    }
    QImage tinted(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(m_color);
    QPainter tint(&tinted);
    tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tint.drawImage(0, 0, m_mask);
    tint.end();
    painter->drawImage(0, 0, tinted);
}

} // namespace orvane
