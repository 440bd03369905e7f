#pragma once

// The drawing of the breathing orb: a blurred halo, three rings and a lit core, all derived
// from the breath (0..1), the blend between resting and listening (0 idle, 1 active), the core's
// level and the three rings' delayed levels. At rest the orb breathes; while listening every
// term comes from the levels, so speech ripples outward through the rings.

#include <QColor>
#include <QPointF>

#include <array>

class QPainter;

namespace orvane {

/// The values one frame of the orb is drawn from.
struct OrbFrame {
    /// The breath, 0..1.
    double breath = 0;
    /// 0 resting, 1 listening.
    double mix = 0;
    /// The eased core level.
    double level = 0;
    /// The eased levels of the inner, middle and outer ring.
    std::array<double, 3> rings{};

    bool operator==(const OrbFrame &) const = default;
};

struct OrbRing {
    double radius = 0;
    double alpha = 0;
    double strokeWidth = 1;
    /// A ring fainter than 0.005 is left out.
    bool drawn = false;
};

/// Radii, alphas and widths of one frame, around the orb's centre.
struct OrbGeometry {
    /// Half the base diameter.
    double baseRadius = 0;
    double coreRadius = 0;
    double haloRadius = 0;
    double haloAlpha = 0;
    /// The halo's blur.
    double haloSigma = 0;
    std::array<OrbRing, 3> rings;
};

/// The square the orb takes in a layout: 1.78125 × the base diameter.
double orbBoxSide(double size);
/// How far from the centre the drawing can reach (the halo's blur and the outer ring pass the box).
double orbPaintExtent(double size);
/// The geometry of `frame` for an orb of base diameter `size`.
OrbGeometry orbGeometry(const OrbFrame &frame, double size);
/// Coverage 0..1 at distance `r` from the centre of a disc of `radius` blurred with `sigma`.
double blurredDiscCoverage(double r, double radius, double sigma);
/// Draws the halo, the rings and then the core around `centre`.
void paintOrb(QPainter &painter, QPointF centre, const OrbGeometry &geometry, const QColor &accent,
              const QColor &surface);

} // namespace orvane
