/*
 * Scatters dots over the item's area with a seeded generator and paints them in a single colour.
 * Each paint derives the points anew from the current size, so no point list is kept that could go
 * stale. Colour and size changes only request a repaint.
 */
#include "core/widgets/grain_texture.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace orvane {

GrainTexture::GrainTexture(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

int GrainTexture::grainCount(QSizeF size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    const double count = size.width() * size.height() / kAreaPerGrain;
    // The clamp comes before the conversion because a huge area would not fit an int. 100 × 100
    // gives 10000 / 16 = 625 grains; 3 × 5 gives 0.9375, which floors to none.
    return int(std::floor(std::clamp(count, 0.0, double(kMaxGrains))));
}

QList<QPointF> GrainTexture::grainPoints(QSizeF size)
{
    const int count = grainCount(size);
    QList<QPointF> points;
    points.reserve(count);
    QRandomGenerator random(kSeed);
    for (int i = 0; i < count; ++i) {
        const double x = random.bounded(size.width());
        const double y = random.bounded(size.height());
        points.append(QPointF(x, y));
    }
    return points;
}

void GrainTexture::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void GrainTexture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the painted texture, since the points depend on the size alone.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void GrainTexture::paint(QPainter *painter)
{
    ++m_paintCount;
    const QList<QPointF> points = grainPoints(size());
    if (points.isEmpty())
        return;
    QPen pen(m_color);
    pen.setWidthF(1);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawPoints(points.constData(), int(points.size()));
}

} // namespace orvane
