/*
 * Derives a full set of theme values from one brightness and blends the toast's look between two
 * such sets. buildOrvaneTheme starts from the colour roles of that brightness and copies them into
 * the fields that controls and the toast read. OrvaneTheme takes the result as its target, and its
 * tick calls the toast's lerp on the way there.
 */
#include "core/theme/orvane_theme_data.h"

namespace orvane {

OrvaneToastStyle OrvaneToastStyle::lerp(const OrvaneToastStyle &to, double t) const
{
    // The copy supplies each field not blended below, such as radius and insets; a field that
    // differs between variants would jump at t = 0.5 unless it gets its own line.
    OrvaneToastStyle s = t < 0.5 ? *this : to;
    s.background = lerpColor(background, to.background, t);
    s.actionColor = lerpColor(actionColor, to.actionColor, t);
    s.disabledActionColor = lerpColor(disabledActionColor, to.disabledActionColor, t);
    s.messageColor = lerpColor(messageColor, to.messageColor, t);
    s.borderColor = lerpColor(borderColor, to.borderColor, t);
    s.message = message.lerp(to.message, t);
    return s;
}

OrvaneThemeData buildOrvaneTheme(Brightness brightness)
{
    const OrvaneColors colors = OrvaneColors::of(brightness);
    OrvaneThemeData theme;
    theme.brightness = brightness;

    theme.scheme.brightness = brightness;
    theme.scheme.primary = colors.accent;
    theme.scheme.onPrimary = colors.background;
    theme.scheme.surface = colors.surface;
    theme.scheme.onSurface = colors.ink;

    theme.pageBackground = colors.background;
    theme.splashColor = Qt::transparent;
    theme.pressedColor = withOpacity(colors.accent, 0.07);
    theme.hoverColor = withOpacity(colors.accent, 0.07);
    theme.bottomSheetMaxWidth = 600;

    theme.defaultFontFamily = QString::fromUtf16(OrvaneFamilies::serif);
    theme.bodyColor = colors.ink;
    theme.displayColor = colors.ink;

    OrvaneToastStyle toast;
    // The dark card is the surface with 5 % ink laid over it, which sets it apart from plain
    // surface areas; the light card is the surface itself.
    toast.background = brightness == Brightness::light ? colors.surface
                                                       : alphaBlend(withOpacity(colors.ink, 0.05), colors.surface);
    toast.actionColor = colors.accent;
    toast.disabledActionColor = colors.muted;
    toast.messageColor = colors.ink;
    // Stays at text scale 1.0 here; OrvaneTheme::toast() sets the user's scale on the copy it
    // hands out.
    toast.message = OrvaneType::standard().ui;
    toast.borderColor = colors.hairline;
    theme.toast = toast;

    theme.colors = colors;
    theme.type = OrvaneType::standard();
    theme.spacing = OrvaneSpacing();
    theme.motion = OrvaneMotion();
    return theme;
}

} // namespace orvane
