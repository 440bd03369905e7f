/*
 * Paints a blurred rounded rectangle on the CPU. SoftShadow holds the settings and lays out a
 * child SoftShadowPainter that is larger than itself by the blur margin. Changes of shape, blur,
 * offset or size go through relayout, which drops the painter's cached mask; the next paint builds
 * it again with blurredShape and tints it. The static functions stand alone, and TextShadow uses
 * them for its glyphs.
 */
#include "core/widgets/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace orvane {

namespace {

// Three box blurs in a row come close to a Gaussian; these are their widths for `sigma`.
std::array<int, 3> boxWidths(qreal sigma)
{
    constexpr int passes = 3;
    // The width that three equal boxes would need to match the Gaussian's variance. It is rarely a
    // whole odd number, so the passes mix the odd widths just below and above it; an odd box has a
    // centre pixel and does not shift the image.
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes)
                     / (-4.0 * lower - 4);
    // How many passes take the narrower width so that the variances add up best. For blur 8, sigma
    // is about 5.12 and the ideal width 10.29, so lower is 9, upper 11 and m about 1.14: the
    // widths are 9, 11 and 11.
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[size_t(i)] = std::max(1, i < lowerCount ? lower : upper);
    return widths;
}

// One box blur of `radius` along a line of `count` values `stride` apart, through `scratch`.
void blurLine(uchar *line, int count, int stride, int radius, std::vector<int> &scratch)
{
    // The line is overwritten as the window moves, while the original values are still needed when
    // they leave it, hence the copy.
    scratch.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        scratch[size_t(i)] = line[i * stride];
    const int width = 2 * radius + 1;
    // A running sum over the window makes the cost per value independent of the radius. It starts
    // with the window of index 0, of which only 0 to radius lie inside the line.
    int sum = 0;
    // Values beyond the ends count as 0: the mask is clear at its edges.
    for (int i = 0; i <= radius && i < count; ++i)
        sum += scratch[size_t(i)];
    for (int i = 0; i < count; ++i) {
        // Adding half the width rounds to nearest. The sum is at most 255 times the width, so the
        // result fits a byte.
        line[i * stride] = uchar((sum + width / 2) / width);
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        if (entering < count)
            sum += scratch[size_t(entering)];
        if (leaving >= 0)
            sum -= scratch[size_t(leaving)];
    }
}

} // namespace

// The painter is a child item owned by this one; SoftShadow itself draws nothing.
SoftShadow::SoftShadow(QQuickItem *parent)
    : QQuickItem(parent)
    , m_painter(new SoftShadowPainter(this))
{
}

qreal SoftShadow::sigmaFor(qreal blur)
{
    // A blur of 0 gives sigma 0 rather than 0.5, so the shape keeps its sharp edge.
    return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}

int SoftShadow::marginFor(qreal blur)
{
    // Three sigmas cover nearly all of a Gaussian: blur 16 gives a sigma of about 9.74 and a
    // margin of 30.
    return int(std::ceil(3 * sigmaFor(blur)));
}

QImage SoftShadow::blurredShape(QSizeF shape, qreal radius, qreal blur)
{
    const int margin = marginFor(blur);
    const QSize size(int(std::ceil(shape.width())) + 2 * margin, int(std::ceil(shape.height())) + 2 * margin);
    // The null image tells paint that there is nothing to draw.
    if (shape.isEmpty())
        return {};
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner block ends the painter before blurMask touches the pixels.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(margin, margin), shape), radius, radius);
    }
    blurMask(mask, blur);
    return mask;
}

void SoftShadow::blurMask(QImage &mask, qreal blur)
{
    const qreal sigma = sigmaFor(blur);
    // blurLine steps through single bytes, so a mask of another format is left as it is.
    if (sigma <= 0 || mask.format() != QImage::Format_Alpha8)
        return;
    const QSize size = mask.size();
    std::vector<int> scratch;
    for (const int width : boxWidths(sigma)) {
        const int r = (width - 1) / 2;
        if (r <= 0)
            continue;
        // A box blur is separable: blurring the rows and then the columns equals blurring with a
        // square.
        for (int y = 0; y < size.height(); ++y)
            blurLine(mask.scanLine(y), size.width(), 1, r, scratch);
        // Down a column the stride is bytesPerLine, not the width, because QImage pads its scan
        // lines.
        for (int x = 0; x < size.width(); ++x)
            blurLine(mask.bits() + x, size.height(), int(mask.bytesPerLine()), r, scratch);
    }
}

void SoftShadow::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    relayout();
    Q_EMIT shapeChanged();
}

void SoftShadow::setBlur(qreal blur)
{
    if (qFuzzyCompare(m_blur, blur))
        return;
    m_blur = std::max<qreal>(0, blur);
    relayout();
    Q_EMIT shapeChanged();
}

void SoftShadow::setOffsetX(qreal offset)
{
    if (qFuzzyCompare(m_offsetX, offset))
        return;
    m_offsetX = offset;
    relayout();
    Q_EMIT shapeChanged();
}

void SoftShadow::setOffsetY(qreal offset)
{
    if (qFuzzyCompare(m_offsetY, offset))
        return;
    m_offsetY = offset;
    relayout();
    Q_EMIT shapeChanged();
}

void SoftShadow::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    // The mask holds no colour, so it is kept and only tinted again.
    m_painter->update();
    Q_EMIT colorChanged();
}

void SoftShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        relayout();
}

void SoftShadow::relayout()
{
    // The sizes are rounded up as in blurredShape, so the mask fits the painter pixel for pixel. A
    // 100 by 40 card with blur 8 has a margin of 16 and a painter of 132 by 72; the offset only
    // moves it.
    const qreal margin = marginFor(m_blur);
    const QRectF area(m_offsetX - margin, m_offsetY - margin, std::ceil(width()) + 2 * margin,
                      std::ceil(height()) + 2 * margin);
    m_painter->setPosition(area.topLeft());
    m_painter->setSize(area.size());
    m_painter->invalidateMask();
    m_painter->update();
}

SoftShadowPainter::SoftShadowPainter(SoftShadow *shadow)
    : QQuickPaintedItem(shadow)
    , m_shadow(shadow)
{
    setAntialiasing(true);
}

void SoftShadowPainter::paint(QPainter *painter)
{
    if (m_mask.isNull())
        m_mask = SoftShadow::blurredShape(m_shadow->size(), m_shadow->radius(), m_shadow->blur());
    if (m_mask.isNull())
        return;
    QImage tinted(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(m_shadow->color());
    QPainter tint(&tinted);
    // DestinationIn keeps the fill colour but multiplies its alpha by the mask's, so a translucent
    // colour stays translucent at full coverage.
    tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tint.drawImage(0, 0, m_mask);
    tint.end();
    painter->drawImage(0, 0, tinted);
}

} // namespace orvane
