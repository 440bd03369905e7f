/*
 * Builds the light and dark palettes and does the colour arithmetic behind them. A palette is a
 * plain value: light and dark fill in the roles, and the member lerp mixes two palettes role by
 * role through lerpColor.
 */
#include "core/theme/orvane_colors.h"

#include <algorithm>

namespace orvane {

namespace {

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

} // namespace

// A t outside 0..1 is held to the nearer end, so channels never run past the two colours.
QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // The ends are exact, so that a finished animation lands on the target itself.
    if (t <= 0.0)
        return a;
    if (t >= 1.0)
        return b;
    const QColor from = a.toRgb();
    const QColor to = b.toRgb();
    return QColor::fromRgbF(float(lerp(from.redF(), to.redF(), t)), float(lerp(from.greenF(), to.greenF(), t)),
                            float(lerp(from.blueF(), to.blueF(), t)), float(lerp(from.alphaF(), to.alphaF(), t)));
}

// Each channel moves from the background towards the foreground by the foreground's alpha: black
// at 0.25 over white gives 0.75. The background's own alpha is ignored.
QColor alphaBlend(const QColor &foreground, const QColor &background)
{
    const QColor fg = foreground.toRgb();
    const QColor bg = background.toRgb();
    const double alpha = fg.alphaF();
    return QColor::fromRgbF(float(lerp(bg.redF(), fg.redF(), alpha)), float(lerp(bg.greenF(), fg.greenF(), alpha)),
                            float(lerp(bg.blueF(), fg.blueF(), alpha)), 1.0f);
}

// Replaces the old alpha and does not multiply it. The colour is a copy, so the caller's stays as
// it was.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QColor destructiveColor()
{
    return QColor::fromRgba(0xFFB4502A);
}

QColor errorTextColor()
{
    return QColor::fromRgba(0xFFB3402E);
}

OrvaneColors OrvaneColors::light()
{
    OrvaneColors c;
    c.background = QColor::fromRgba(0xFFF7F3EC);
    c.surface = QColor::fromRgba(0xFFFFFDF8);
    c.ink = QColor::fromRgba(0xFF1F1B16);
    c.muted = QColor::fromRgba(0xFF6B6258);
    c.accent = QColor::fromRgba(0xFFC2772E);
    c.accentSoft = QColor::fromRgba(0xFFF0E4D2);
    // Derived from muted, which must therefore be set first; 0.2 is an alpha of 51 out of 255.
    c.hairline = withOpacity(c.muted, 0.2);
    return c;
}

OrvaneColors OrvaneColors::dark()
{
    OrvaneColors c;
    c.background = QColor::fromRgba(0xFF16130F);
    c.surface = QColor::fromRgba(0xFF211D18);
    c.ink = QColor::fromRgba(0xFFECE6DC);
    c.muted = QColor::fromRgba(0xFF9A9082);
    c.accent = QColor::fromRgba(0xFFE2964A);
    c.accentSoft = QColor::fromRgba(0xFF2C2519);
    c.hairline = withOpacity(c.muted, 0.24);
    return c;
}

OrvaneColors OrvaneColors::of(Brightness brightness)
{
    return brightness == Brightness::dark ? dark() : light();
}

// Every role has to be listed here: one left out would stay an invalid colour in the result, even
// at t = 1. Alpha is mixed too, so halfway from light to dark the hairline has an opacity of 0.22.
OrvaneColors OrvaneColors::lerp(const OrvaneColors &to, double t) const
{
    OrvaneColors c;
    c.background = lerpColor(background, to.background, t);
    c.surface = lerpColor(surface, to.surface, t);
    c.ink = lerpColor(ink, to.ink, t);
    c.muted = lerpColor(muted, to.muted, t);
    c.accent = lerpColor(accent, to.accent, t);
    c.accentSoft = lerpColor(accentSoft, to.accentSoft, t);
    c.hairline = lerpColor(hairline, to.hairline, t);
    return c;
}

} // namespace orvane
