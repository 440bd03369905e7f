#pragma once

// The paper grain that GrainOverlay lays over a page: one-pixel dots scattered evenly, one per 16
// square pixels and at most 60000, always in the same places for the same size (the scatter is
// seeded alike at every paint). It is painted into a texture of its own and painted again only
// when the ink colour or the size changes; the overlay's opacity makes it faint.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class GrainTexture : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The grains' colour (the theme's ink).
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr int kMaxGrains = 60000;
    /// Square pixels per grain.
    static constexpr int kAreaPerGrain = 16;
    static constexpr quint32 kSeed = 11;

    explicit GrainTexture(QQuickItem *parent = nullptr);

    /// The number of grains on an area of `size`: width × height / 16, within 0..60000, whole.
    static int grainCount(QSizeF size);
    /// Where the grains of an area of `size` go, each x in [0, width) and y in [0, height).
    static QList<QPointF> grainPoints(QSizeF size);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    /// How often the grain was painted, for tests.
    int paintCount() const { return m_paintCount; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor m_color = Qt::black;
    int m_paintCount = 0;
};

} // namespace orvane
