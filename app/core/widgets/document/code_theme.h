#pragma once

// The colours of highlighted code, on screen and in print: each class name of the highlighter
// (highlightClassNames) maps to the code block's base style with only its colour, and for
// comments its slant, changed. The theme's roles colour comments and keywords; strings, numbers,
// types and classes take four fixed colours that read on both the light and the dark paper. A
// piece whose class the theme lacks keeps its parent's style.
//
//   const CodeTheme theme = codeTheme(OrvaneColors::light(), codeBaseStyle(type, colors));
//   if (const CodeStyle *style = theme.find(span.className.value_or(QString())))
//       ... style->color, style->italic

#include "core/theme/orvane_colors.h"
#include "core/theme/orvane_type.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace orvane {

/// A text style of code as drawn: the block's text style with a colour and a slant.
struct CodeStyle {
    OrvaneTextStyle text;
    QColor color;
    bool italic = false;

    bool operator==(const CodeStyle &) const = default;
};

/// One class name and its style.
struct CodeThemeEntry {
    QString className;
    CodeStyle style;
};

/// The style of every class name, in a fixed order.
struct CodeTheme {
    QList<CodeThemeEntry> entries;

    /// The style of `className`, or null when the theme has none for it.
    const CodeStyle *find(QStringView className) const;
    /// The class names in order.
    QStringList classNames() const;
};

/// The 24 class names of the highlighter, each mapped to `base` restyled: comment and quote in
/// `muted` and italic; keyword, built_in, literal, selector-tag and section in `accent`; string,
/// meta-string, regexp and addition in 0xFF8FA76B; number, symbol, bullet and link in
/// 0xFFCB7C4D; type, attr, attribute, name, tag, meta and title.function in 0xFFD8A24A; class
/// and title in 0xFF6FA6B5. The four fixed colours are the same in both theme variants.
CodeTheme codeTheme(const OrvaneColors &colors, const CodeStyle &base);

/// The style of a code block's text on screen: the `mono` family at 13 px (text scale applied),
/// line height 1.5, no letter spacing, in `ink`.
CodeStyle codeBaseStyle(const OrvaneType &type, const OrvaneColors &colors);

} // namespace orvane
