#pragma once

// The seven spacing steps of the theme, the same in both variants.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class OrvaneSpacing
{
    Q_GADGET
    QML_VALUE_TYPE(orvaneSpacing)
    Q_PROPERTY(int xs MEMBER xs CONSTANT)
    Q_PROPERTY(int sm MEMBER sm CONSTANT)
    Q_PROPERTY(int md MEMBER md CONSTANT)
    Q_PROPERTY(int lg MEMBER lg CONSTANT)
    Q_PROPERTY(int xl MEMBER xl CONSTANT)
    /// The inner inset of pills and banners.
    Q_PROPERTY(int control MEMBER control CONSTANT)
    /// The side margin of page content.
    Q_PROPERTY(int gutter MEMBER gutter CONSTANT)

public:
    int xs = 4;
    int sm = 8;
    int md = 12;
    int lg = 16;
    int xl = 24;
    int control = 14;
    int gutter = 22;

    bool operator==(const OrvaneSpacing &) const = default;
};

} // namespace orvane
