#pragma once

// The standard motion of the theme: 260 ms on the cubic easing (0.2, 0.7), (0.2, 1.0). The side
// flyout, the segmented control and other panels move with it.
//
//   NumberAnimation {
//       duration: OrvaneTheme.motion.duration
//       easing: OrvaneTheme.motion.curve
//   }

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class OrvaneMotion
{
    Q_GADGET
    QML_VALUE_TYPE(orvaneMotion)
    /// Milliseconds.
    Q_PROPERTY(int duration MEMBER duration CONSTANT)
    /// The easing curve.
    Q_PROPERTY(QEasingCurve curve READ curve CONSTANT)
    /// The curve's control points for `easing.bezierCurve`.
    Q_PROPERTY(QVariantList bezierCurve READ bezierCurve CONSTANT)

public:
    int duration = 260;

    /// The cubic Bezier easing through (0.2, 0.7) and (0.2, 1.0).
    static QEasingCurve standardCurve();
    QEasingCurve curve() const { return standardCurve(); }
    QVariantList bezierCurve() const { return {0.2, 0.7, 0.2, 1.0, 1.0, 1.0}; }

    bool operator==(const OrvaneMotion &) const = default;
};

inline QEasingCurve OrvaneMotion::standardCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.7), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace orvane
