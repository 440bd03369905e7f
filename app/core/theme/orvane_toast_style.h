#pragma once

// The look of the toast card. It belongs to the theme, so that it follows the light and dark
// variants and animates with them.

#include "core/theme/orvane_type.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class OrvaneToastStyle
{
    Q_GADGET
    QML_VALUE_TYPE(orvaneToastStyle)
    /// The card's fill.
    Q_PROPERTY(QColor background MEMBER background CONSTANT)
    /// The action's label.
    Q_PROPERTY(QColor actionColor MEMBER actionColor CONSTANT)
    /// The action's label while disabled.
    Q_PROPERTY(QColor disabledActionColor MEMBER disabledActionColor CONSTANT)
    /// The message's colour.
    Q_PROPERTY(QColor messageColor MEMBER messageColor CONSTANT)
    /// The message's text style.
    Q_PROPERTY(orvane::OrvaneTextStyle message MEMBER message CONSTANT)
    /// The card's shadow depth in logical pixels.
    Q_PROPERTY(qreal elevation MEMBER elevation CONSTANT)
    /// The card's corner radius.
    Q_PROPERTY(qreal radius MEMBER radius CONSTANT)
    /// The card's one-pixel border.
    Q_PROPERTY(QColor borderColor MEMBER borderColor CONSTANT)
    Q_PROPERTY(qreal borderWidth MEMBER borderWidth CONSTANT)
    /// The space between the card and the window's edges.
    Q_PROPERTY(qreal insetLeft MEMBER insetLeft CONSTANT)
    Q_PROPERTY(qreal insetTop MEMBER insetTop CONSTANT)
    Q_PROPERTY(qreal insetRight MEMBER insetRight CONSTANT)
    Q_PROPERTY(qreal insetBottom MEMBER insetBottom CONSTANT)

public:
    QColor background;
    QColor actionColor;
    QColor disabledActionColor;
    QColor messageColor;
    OrvaneTextStyle message;
    qreal elevation = 6;
    qreal radius = 14;
    QColor borderColor;
    qreal borderWidth = 1;
    qreal insetLeft = 16;
    qreal insetTop = 5;
    qreal insetRight = 16;
    qreal insetBottom = 16;

    /// Colours and text interpolated towards `to`; the geometry is the same in both variants.
    OrvaneToastStyle lerp(const OrvaneToastStyle &to, double t) const;

    bool operator==(const OrvaneToastStyle &) const = default;
};

} // namespace orvane
