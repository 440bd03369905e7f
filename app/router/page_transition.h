#pragma once

// The one page transition of the app, for every route: the entering page fades in and grows
// from 98.5 % to full size over 320 ms; leaving plays the same animation backwards in 260 ms.
// The page it covers or uncovers does not move or fade.
//
//   NumberAnimation { property: "opacity"; duration: PageTransition.enterDuration
//                     easing.type: Easing.Bezier; easing.bezierCurve: PageTransition.opacityCurve }

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace orvane {

/// A cubic Bézier easing from (0, 0) to (1, 1) through two control points.
struct CubicCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    /// The curve as a backwards animation traces it: played from 1 to 0 over the same time, the
    /// value at each moment equals this curve's value at the mirrored moment.
    CubicCurve reversed() const { return {1 - x2, 1 - y2, 1 - x1, 1 - y1}; }
    /// The easing.bezierCurve list of a QML animation: both control points and the end point.
    QVariantList toQml() const { return {x1, y1, x2, y2, 1.0, 1.0}; }
    /// The curve's value at time `t` (0..1).
    double valueAt(double t) const;

    bool operator==(const CubicCurve &) const = default;
};

class PageTransition : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// How long a page takes to enter, in milliseconds.
    Q_PROPERTY(int enterDuration READ enterDuration CONSTANT)
    /// How long it takes to leave.
    Q_PROPERTY(int exitDuration READ exitDuration CONSTANT)
    /// The scale an entering page starts at.
    Q_PROPERTY(qreal startScale READ startScale CONSTANT)
    /// The opacity's easing while entering (ease-out) and while leaving (the same, backwards).
    Q_PROPERTY(QVariantList opacityCurve READ opacityCurve CONSTANT)
    Q_PROPERTY(QVariantList opacityExitCurve READ opacityExitCurve CONSTANT)
    /// The scale's easing while entering (ease-out cubic) and while leaving.
    Q_PROPERTY(QVariantList scaleCurve READ scaleCurve CONSTANT)
    Q_PROPERTY(QVariantList scaleExitCurve READ scaleExitCurve CONSTANT)

public:
    static constexpr int kEnterMs = 320;
    static constexpr int kExitMs = 260;
    static constexpr double kStartScale = 0.985;
    /// The standard ease-out and ease-out-cubic curves.
    static constexpr CubicCurve kEaseOut{0.0, 0.0, 0.58, 1.0};
    static constexpr CubicCurve kEaseOutCubic{0.215, 0.61, 0.355, 1.0};

    using QObject::QObject;

    int enterDuration() const { return kEnterMs; }
    int exitDuration() const { return kExitMs; }
    qreal startScale() const { return kStartScale; }
    QVariantList opacityCurve() const { return kEaseOut.toQml(); }
    QVariantList opacityExitCurve() const { return kEaseOut.reversed().toQml(); }
    QVariantList scaleCurve() const { return kEaseOutCubic.toQml(); }
    QVariantList scaleExitCurve() const { return kEaseOutCubic.reversed().toQml(); }
};

} // namespace orvane
