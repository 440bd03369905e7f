#pragma once

// A soft shadow under a rounded card, drawn without shaders (the software renderer has none):
// fill it like the card, put it below the card, and it paints the card's shape blurred around
// it, moved by the offset. The blurred shape is computed once per size and blur; a new colour
// (a theme change) only repaints it.
//
//   SoftShadow { anchors.fill: card; radius: 14; blur: 16; offsetY: 4; color: Qt.rgba(0, 0, 0, 0.28) }
//   Rectangle { id: card; radius: 14; color: OrvaneTheme.colors.surface }

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class SoftShadowPainter;

class SoftShadow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The card's corner radius.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY shapeChanged)
    /// How far the shadow spreads, as a blur radius (a Gaussian of sigma 0.577 × blur + 0.5).
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY shapeChanged)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY shapeChanged)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    /// The Gaussian's sigma for a blur radius.
    static qreal sigmaFor(qreal blur);
    /// How far beyond the shape the blur reaches.
    static int marginFor(qreal blur);
    /// The opaque rounded `shape` blurred by `blur`, as an alpha mask with `marginFor(blur)`
    /// around it.
    static QImage blurredShape(QSizeF shape, qreal radius, qreal blur);
    /// Blurs an alpha mask (Format_Alpha8) in place by `blur`, as the shadow's shape is blurred;
    /// the mask should be clear `marginFor(blur)` into its edges.
    static void blurMask(QImage &mask, qreal blur);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    qreal offsetX() const { return m_offsetX; }
    void setOffsetX(qreal offset);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal offset);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

Q_SIGNALS:
    void shapeChanged();
    void colorChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void relayout();

    qreal m_radius = 0;
    qreal m_blur = 8;
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
    QColor m_color = QColor(0, 0, 0, 64);
    SoftShadowPainter *m_painter = nullptr;
};

/// The painted layer of a SoftShadow, reaching beyond it by the blur.
class SoftShadowPainter : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit SoftShadowPainter(SoftShadow *shadow);

    /// The shape or blur changed: the mask is made again at the next paint.
    void invalidateMask() { m_mask = QImage(); }
    void paint(QPainter *painter) override;

private:
    SoftShadow *m_shadow;
    QImage m_mask;
};

} // namespace orvane
