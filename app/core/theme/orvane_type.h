#pragma once

// The nine text styles of the theme in three families: reading text in the serif "Newsreader",
// interface text in "HankenGrotesk", figures and details in "JetBrainsMono". A style carries no
// colour; a view pairs it with a colour role where it is used, and at times another size.
//
// Sizes are logical pixels and already include the user's text scale, so every text drawn with
// a style grows with the setting. Letter spacing is not scaled; line height is a multiple of
// the size.
//
//   Text {
//       font: OrvaneTheme.type.body.font
//       lineHeight: OrvaneTheme.type.body.lineHeight
//       lineHeightMode: Text.FixedHeight
//       color: OrvaneTheme.colors.ink
//   }
//   font: OrvaneTheme.type.title.fontAt(20)      // a dialog title: 20 × the text scale

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

/// The logical family names the styles use; the bundled font files are registered under them.
namespace OrvaneFamilies {
inline constexpr char16_t serif[] = u"Newsreader";
inline constexpr char16_t sans[] = u"HankenGrotesk";
inline constexpr char16_t mono[] = u"JetBrainsMono";
} // namespace OrvaneFamilies

class OrvaneTextStyle
{
    Q_GADGET
    QML_VALUE_TYPE(orvaneTextStyle)
    /// The logical family name.
    Q_PROPERTY(QString family MEMBER family CONSTANT)
    /// The size in logical pixels, text scale included.
    Q_PROPERTY(qreal size READ size CONSTANT)
    /// The size before the text scale.
    Q_PROPERTY(qreal baseSize MEMBER baseSize CONSTANT)
    /// The text scale the size includes.
    Q_PROPERTY(qreal scale MEMBER scale CONSTANT)
    /// The weight, 100..900.
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    /// Extra space between letters in logical pixels.
    Q_PROPERTY(qreal letterSpacing MEMBER letterSpacing CONSTANT)
    /// The line height as a multiple of the size.
    Q_PROPERTY(qreal height MEMBER height CONSTANT)
    /// The line height in logical pixels, for `lineHeightMode: Text.FixedHeight`.
    Q_PROPERTY(qreal lineHeight READ lineHeight CONSTANT)
    /// Small capitals.
    Q_PROPERTY(bool smallCaps MEMBER smallCaps CONSTANT)
    /// The style as a font.
    Q_PROPERTY(QFont font READ font CONSTANT)

public:
    QString family;
    qreal baseSize = 14;
    qreal scale = 1.0;
    int weight = 400;
    qreal letterSpacing = 0;
    qreal height = 1.0;
    bool smallCaps = false;

    /// baseSize × scale.
    qreal size() const { return baseSize * scale; }
    /// size × height.
    qreal lineHeight() const { return size() * height; }
    /// The font of this style.
    QFont font() const { return fontAt(baseSize); }
    /// The font of this style at another base size (the text scale still applies).
    Q_INVOKABLE QFont fontAt(qreal baseSize) const;
    /// The line height in pixels at another base size and line-height multiple.
    Q_INVOKABLE qreal lineHeightAt(qreal baseSize, qreal height) const { return baseSize * scale * height; }

    /// This style with the text scale `scale`.
    OrvaneTextStyle scaled(qreal scale) const;
    /// Interpolates size, weight, letter spacing and height; family and small capitals switch
    /// at the middle.
    OrvaneTextStyle lerp(const OrvaneTextStyle &to, double t) const;

    bool operator==(const OrvaneTextStyle &) const = default;
};

class OrvaneType
{
    Q_GADGET
    QML_VALUE_TYPE(orvaneType)
    /// Screen titles.
    Q_PROPERTY(orvane::OrvaneTextStyle display MEMBER display CONSTANT)
    /// Dialog titles, row and menu labels.
    Q_PROPERTY(orvane::OrvaneTextStyle title MEMBER title CONSTANT)
    /// Note headings, in small capitals.
    Q_PROPERTY(orvane::OrvaneTextStyle heading MEMBER heading CONSTANT)
    /// Reading text.
    Q_PROPERTY(orvane::OrvaneTextStyle body MEMBER body CONSTANT)
    /// Smaller reading text.
    Q_PROPERTY(orvane::OrvaneTextStyle bodySmall MEMBER bodySmall CONSTANT)
    /// Interface text, toast messages, secondary buttons.
    Q_PROPERTY(orvane::OrvaneTextStyle ui MEMBER ui CONSTANT)
    /// Labels of primary buttons and toast actions.
    Q_PROPERTY(orvane::OrvaneTextStyle uiStrong MEMBER uiStrong CONSTANT)
    /// Upper-case section labels and flyout titles.
    Q_PROPERTY(orvane::OrvaneTextStyle eyebrow MEMBER eyebrow CONSTANT)
    /// Figures, timings, details, menu subtitles.
    Q_PROPERTY(orvane::OrvaneTextStyle mono MEMBER mono CONSTANT)
    /// The text scale every style includes.
    Q_PROPERTY(qreal scale READ scale CONSTANT)

public:
    OrvaneTextStyle display;
    OrvaneTextStyle title;
    OrvaneTextStyle heading;
    OrvaneTextStyle body;
    OrvaneTextStyle bodySmall;
    OrvaneTextStyle ui;
    OrvaneTextStyle uiStrong;
    OrvaneTextStyle eyebrow;
    OrvaneTextStyle mono;

    /// The nine styles at text scale 1.0; the same in both variants.
    static OrvaneType standard();
    /// Every style with the text scale `scale`.
    OrvaneType scaled(qreal scale) const;
    /// Every style interpolated towards `to`.
    OrvaneType lerp(const OrvaneType &to, double t) const;
    /// The text scale of the styles.
    qreal scale() const { return body.scale; }

    bool operator==(const OrvaneType &) const = default;
};

} // namespace orvane
