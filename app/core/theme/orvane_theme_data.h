#pragma once

// One complete variant of the theme, as buildOrvaneTheme makes it: the colour roles, the text
// styles, spacing and motion, and what the controls of the interface take from them.

#include "core/theme/orvane_colors.h"
#include "core/theme/orvane_motion.h"
#include "core/theme/orvane_spacing.h"
#include "core/theme/orvane_toast_style.h"
#include "core/theme/orvane_type.h"

#include <QColor>
#include <QString>

namespace orvane {

/// The roles of the controls' colour scheme that the theme sets itself.
struct OrvaneColorScheme {
    Brightness brightness = Brightness::dark;
    QColor primary;
    QColor onPrimary;
    QColor surface;
    QColor onSurface;

    bool operator==(const OrvaneColorScheme &) const = default;
};

struct OrvaneThemeData {
    Brightness brightness = Brightness::dark;
    OrvaneColorScheme scheme;
    /// The page background.
    QColor pageBackground;
    /// Taps leave no ink splash.
    QColor splashColor;
    /// The tint of pressed and hovered controls.
    QColor pressedColor;
    QColor hoverColor;
    /// Bottom sheets are at most this wide.
    qreal bottomSheetMaxWidth = 600;
    /// The family and colour of the controls' default text.
    QString defaultFontFamily;
    QColor bodyColor;
    QColor displayColor;
    OrvaneToastStyle toast;
    OrvaneColors colors;
    OrvaneType type;
    OrvaneSpacing spacing;
    OrvaneMotion motion;

    bool operator==(const OrvaneThemeData &) const = default;
};

/// The complete theme of the light or the dark variant.
OrvaneThemeData buildOrvaneTheme(Brightness brightness);

} // namespace orvane
