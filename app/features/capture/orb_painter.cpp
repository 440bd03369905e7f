#include "features/capture/orb_painter.h"

#include "core/theme/orvane_colors.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr double kBoxScale = 1.78125;
// The halo's blur for a base diameter of 1; 26.015625 for the screen's 111.
constexpr double kSigmaScale = 0.234375;
constexpr std::array<double, 3> kRingOffsets{22, 44, 66};
// The ring offsets are given for an orb 128 across.
constexpr double kRingOffsetBase = 128;
constexpr double kMinRingAlpha = 0.005;
// Gradient stops that trace the blurred edge of the halo.
constexpr int kHaloStops = 24;
// Beyond three sigmas the blurred edge is invisible.
constexpr double kBlurReach = 3;

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

double orbBoxSide(double size)
{
    return kBoxScale * size;
}

double orbPaintExtent(double size)
{
    const double r0 = size / 2;
    // The largest halo: the core at 106 % (idle breath) or 104 % (full level), the halo 1.28 × it.
    const double halo = r0 * 1.06 * 1.28 + kBlurReach * kSigmaScale * size;
    // The outer ring at a full level, with its widest stroke.
    const double ring = (r0 + kRingOffsets[2] * size / kRingOffsetBase) * 1.09 + 1.7;
    return std::ceil(std::max(halo, ring)) + 1;
}

OrbGeometry orbGeometry(const OrbFrame &frame, double size)
{
    const double w = frame.breath;
    const double m = frame.mix;
    const double level = frame.level;
    OrbGeometry g;
    g.baseRadius = size / 2;
    g.coreRadius = g.baseRadius * lerp(lerp(0.96, 1.06, w), 0.97 + 0.07 * level, m);
    g.haloRadius = g.coreRadius * lerp(1.18, 1.18 + 0.1 * level, m);
    g.haloAlpha = lerp(0.28 + 0.14 * w, 0.2 + 0.14 * level, m);
    g.haloSigma = kSigmaScale * size;
    const std::array<double, 3> idle{0.3 + 0.35 * w, 0.15 + 0.2 * w, 0.0};
    for (std::size_t i = 0; i < 3; ++i) {
        const double li = frame.rings[i];
        const std::array<double, 3> active{0.22 + 0.42 * li, 0.13 + 0.3 * li, 0.06 + 0.2 * li};
        OrbRing &ring = g.rings[i];
        ring.alpha = std::clamp(lerp(idle[i], active[i], m), 0.0, 1.0);
        ring.drawn = ring.alpha >= kMinRingAlpha;
        ring.radius = (g.baseRadius + kRingOffsets[i] * size / kRingOffsetBase)
            * lerp(lerp(0.94, 1.06, w), 0.97 + 0.12 * li, m);
        ring.strokeWidth = lerp(1.0, 1.0 + 0.7 * li, m);
    }
    return g;
}

double blurredDiscCoverage(double r, double radius, double sigma)
{
    if (sigma <= 0)
        return r <= radius ? 1.0 : 0.0;
    // The share of a Gaussian centred at distance r that falls inside the disc, integrated over
    // the disc's radius (Simpson's rule); the Bessel term is scaled to stay finite.
    constexpr int kSteps = 48;
    const double s2 = sigma * sigma;
    auto integrand = [&](double rho) {
        const double x = r * rho / s2;
        return rho / s2 * std::exp(-(rho - r) * (rho - r) / (2 * s2)) * std::exp(-x) * std::cyl_bessel_i(0.0, x);
    };
    const double h = radius / kSteps;
    double sum = integrand(0) + integrand(radius);
    for (int k = 1; k < kSteps; ++k)
        sum += integrand(k * h) * (k % 2 ? 4 : 2);
    return std::clamp(sum * h / 3, 0.0, 1.0);
}

void paintOrb(QPainter &painter, QPointF centre, const OrbGeometry &g, const QColor &accent, const QColor &surface)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // The halo: the blurred disc traced by a radial gradient.
    const double reach = g.haloRadius + kBlurReach * g.haloSigma;
    QRadialGradient halo(centre, reach);
    for (int k = 0; k <= kHaloStops; ++k) {
        const double t = double(k) / kHaloStops;
        const double coverage = blurredDiscCoverage(t * reach, g.haloRadius, g.haloSigma);
        halo.setColorAt(t, withOpacity(accent, g.haloAlpha * coverage));
    }
    painter.setBrush(halo);
    painter.drawEllipse(centre, reach, reach);

    painter.setBrush(Qt::NoBrush);
    for (const OrbRing &ring : g.rings) {
        if (!ring.drawn)
            continue;
        QPen pen(withOpacity(accent, ring.alpha));
        pen.setWidthF(ring.strokeWidth);
        painter.setPen(pen);
        painter.drawEllipse(centre, ring.radius, ring.radius);
    }

    // The core, lit from a little above its centre.
    const double r = g.coreRadius;
    QRadialGradient core(QPointF(centre.x(), centre.y() - 0.16 * r), r);
    core.setColorAt(0.0, lerpColor(accent, Qt::white, 0.55));
    core.setColorAt(0.42, accent);
    core.setColorAt(1.0, lerpColor(accent, surface, 0.4));
    painter.setPen(Qt::NoPen);
    painter.setBrush(core);
    painter.drawEllipse(centre, r, r);
}

} // namespace orvane
