#pragma once

// The colour roles of the theme: a warm paper-and-ink palette in a light and a dark variant.
// Views name colours by role (`OrvaneTheme.colors.ink`), never by value; the two fixed colours
// below are the only exceptions.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

/// Light or dark: which variant of the theme is built.
enum class Brightness { light, dark };

/// Linear interpolation of every channel, alpha included, from `a` (t = 0) to `b` (t = 1).
QColor lerpColor(const QColor &a, const QColor &b, double t);
/// `foreground` drawn over the opaque `background` with its own alpha: the opaque result.
QColor alphaBlend(const QColor &foreground, const QColor &background);
/// `color` with its alpha set to `opacity` (0..1).
QColor withOpacity(QColor color, double opacity);

/// The confirm button of destructive dialogs, destructive menu entries and delete actions; the
/// same in both variants.
QColor destructiveColor();
/// Inline error messages under form fields; the same in both variants.
QColor errorTextColor();

class OrvaneColors
{
    Q_GADGET
    QML_VALUE_TYPE(orvaneColors)
    /// Window and page background.
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    /// Cards, dialogs, menus, side flyouts, toasts, the selected segment.
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    /// Primary text and icons.
    Q_PROPERTY(QColor ink MEMBER ink CONSTANT)
    /// Secondary text, inactive icons, hints.
    Q_PROPERTY(QColor muted MEMBER muted CONSTANT)
    /// Actions, selection marks, progress, links.
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    /// Soft fills: banners, the segmented control's track, selected rows.
    Q_PROPERTY(QColor accentSoft MEMBER accentSoft CONSTANT)
    /// Borders, dividers, underlines: `muted` at a low opacity, the only translucent role.
    Q_PROPERTY(QColor hairline MEMBER hairline CONSTANT)

public:
    QColor background;
    QColor surface;
    QColor ink;
    QColor muted;
    QColor accent;
    QColor accentSoft;
    QColor hairline;

    /// The light variant.
    static OrvaneColors light();
    /// The dark variant.
    static OrvaneColors dark();
    /// The variant of `brightness`.
    static OrvaneColors of(Brightness brightness);

    /// Every role interpolated linearly towards `to`.
    OrvaneColors lerp(const OrvaneColors &to, double t) const;

    bool operator==(const OrvaneColors &) const = default;
};

} // namespace orvane
