/*
 * Grows the item as its lift changes: setLift stores the value, passes it through scaleFor for the
 * eased scale, and signals after the scale is set.
 */
#include "core/widgets/reorder_lift_decorator.h"

#include <QEasingCurve>

#include <algorithm>

namespace orvane {

namespace {

// The standard ease-in-out: the cubic Bezier through (0.42, 0) and (0.58, 1).
const QEasingCurve &easeInOut()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

} // namespace

ReorderLiftDecorator::ReorderLiftDecorator(QQuickItem *parent)
    : QQuickItem(parent)
{
    setTransformOrigin(QQuickItem::Center);
}

qreal ReorderLiftDecorator::scaleFor(qreal lift)
{
    // The clamp holds an overshooting lift within 1 to 1.03; the curve is symmetric, so a lift of
    // 0.5 gives 1.015.
    return 1 + kGrowth * easeInOut().valueForProgress(std::clamp(lift, qreal(0), qreal(1)));
}

void ReorderLiftDecorator::setLift(qreal lift)
{
    if (m_lift == lift)
        return;
    m_lift = lift;
    setScale(scaleFor(lift));
    Q_EMIT liftChanged();
}

} // namespace orvane
