/*
 * Defines the text styles and turns them into fonts. standard() gives the styles at scale 1.0,
 * scaled() stamps a text scale on copies of them, and only fontAt() multiplies base size by scale
 * and converts the pixels to points. Because sizes stay in pixels until then, styles can be
 * compared and blended without a screen.
 */
#include "core/theme/orvane_type.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace orvane {

namespace {

OrvaneTextStyle style(const char16_t *family, qreal size, int weight, qreal letterSpacing, qreal height,
                      bool smallCaps = false)
{
    OrvaneTextStyle s;
    s.family = QString::fromUtf16(family);
    s.baseSize = size;
    s.weight = weight;
    s.letterSpacing = letterSpacing;
    s.height = height;
    s.smallCaps = smallCaps;
    return s;
}

// QFont takes whole pixel sizes only; a point size reaches the fractional pixel sizes of the
// styles (16.5, 18.5). Qt turns points into pixels with the primary screen's logical DPI.
qreal pointsPerPixel()
{
    // Without an application or a screen, 96 DPI applies: the factor is 72 / 96 = 0.75, so 16.5
    // pixels become 12.375 points.
    const QScreen *screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    return 72.0 / (dpi > 0 ? dpi : 96);
}

qreal lerp(qreal a, qreal b, double t)
{
    return a + (b - a) * t;
}

} // namespace

QFont OrvaneTextStyle::fontAt(qreal base) const
{
    QFont font(family);
    // At 96 DPI, base 20 with scale 1.2 is 24 pixels, so 18 points. The product must stay above
    // zero, as QFont rejects other point sizes.
    font.setPointSizeF(base * scale * pointsPerPixel());
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    if (smallCaps)
        font.setCapitalization(QFont::SmallCaps);
    return font;
}

OrvaneTextStyle OrvaneTextStyle::scaled(qreal textScale) const
{
    OrvaneTextStyle s = *this;
    // Replaces the scale instead of multiplying it, so repeated calls do not add up: 1.2 followed
    // by 1.5 gives 1.5.
    s.scale = textScale;
    return s;
}

OrvaneTextStyle OrvaneTextStyle::lerp(const OrvaneTextStyle &to, double t) const
{
    // The ends return the exact styles, free of rounding error, and a t outside 0..1 never
    // extrapolates.
    if (t <= 0.0)
        return *this;
    if (t >= 1.0)
        return to;
    OrvaneTextStyle s = t < 0.5 ? *this : to;
    // The qualifier is needed: inside this method a plain lerp names the member and hides the
    // helper above.
    s.baseSize = orvane::lerp(baseSize, to.baseSize, t);
    s.scale = orvane::lerp(scale, to.scale, t);
    // Rounds to the nearest whole weight: from 400 to 500 at t = 0.129, 412.9 becomes 413.
    s.weight = int(std::lround(orvane::lerp(weight, to.weight, t)));
    s.letterSpacing = orvane::lerp(letterSpacing, to.letterSpacing, t);
    s.height = orvane::lerp(height, to.height, t);
    return s;
}

OrvaneType OrvaneType::standard()
{
    namespace F = OrvaneFamilies;
    OrvaneType t;
    t.display = style(F::serif, 32, 500, -0.5, 1.1);
    t.title = style(F::serif, 18.5, 500, -0.1, 1.25);
    t.heading = style(F::serif, 18, 600, 0.3, 1.3, /*smallCaps=*/true);
    t.body = style(F::serif, 16.5, 400, 0, 1.62);
    t.bodySmall = style(F::serif, 14.5, 400, 0, 1.5);
    t.ui = style(F::sans, 14, 500, 0, 1.4);
    t.uiStrong = style(F::sans, 13, 600, 0, 1.4);
    t.eyebrow = style(F::sans, 11, 600, 1.6, 1.3);
    t.mono = style(F::mono, 11, 400, 0.2, 1.3);
    return t;
}

OrvaneType OrvaneType::scaled(qreal textScale) const
{
    // Starts from defaults, so a style missing below would lose its family and its scale. scale()
    // reads body alone and relies on all styles sharing one value.
    OrvaneType t;
    t.display = display.scaled(textScale);
    t.title = title.scaled(textScale);
    t.heading = heading.scaled(textScale);
    t.body = body.scaled(textScale);
    t.bodySmall = bodySmall.scaled(textScale);
    t.ui = ui.scaled(textScale);
    t.uiStrong = uiStrong.scaled(textScale);
    t.eyebrow = eyebrow.scaled(textScale);
    t.mono = mono.scaled(textScale);
    return t;
}

OrvaneType OrvaneType::lerp(const OrvaneType &to, double t) const
{
    OrvaneType r;
    r.display = display.lerp(to.display, t);
    r.title = title.lerp(to.title, t);
    r.heading = heading.lerp(to.heading, t);
    r.body = body.lerp(to.body, t);
    r.bodySmall = bodySmall.lerp(to.bodySmall, t);
    r.ui = ui.lerp(to.ui, t);
    r.uiStrong = uiStrong.lerp(to.uiStrong, t);
    r.eyebrow = eyebrow.lerp(to.eyebrow, t);
    r.mono = mono.lerp(to.mono, t);
    return r;
}

} // namespace orvane
