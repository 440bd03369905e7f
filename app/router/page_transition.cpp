#include "router/page_transition.h"

namespace orvane {

namespace {

// One coordinate of a cubic Bézier from 0 to 1 with control values a and b, at parameter s.
double bezier(double a, double b, double s)
{
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

} // namespace

double CubicCurve::valueAt(double t) const
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // x grows with s for every easing curve (control x values within 0..1): bisect for x(s) = t.
    double low = 0;
    double high = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        if (bezier(x1, x2, mid) < t)
            low = mid;
        else
            high = mid;
    }
    return bezier(y1, y2, (low + high) / 2);
}

} // namespace orvane
