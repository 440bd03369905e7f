#pragma once

// The print stylesheet: the note in the reading pane's typography and palette, scaled to paper
// (every design length × 0.85). It always uses the light palette, whatever the app shows, so a
// note prints dark ink on white; on screen the page's content is hidden, so the print window
// shows only the print dialog's preview.
//
//   html += u"<style>"_s + fontCss + notePrintCss() + u"</style>"_s;

#include <QColor>
#include <QString>

#include <optional>

namespace orvane {

/// A text style as the stylesheet writes it.
struct PrintTextStyle {
    /// A logical family name (OrvaneFamilies).
    QString family;
    /// Design pixels.
    double size = 14;
    int weight = 400;
    /// Line height as a multiple of the size.
    double height = 1.3;
    /// Design pixels; none writes no letter spacing at all.
    std::optional<double> letterSpacing;
    bool italic = false;
};

/// The stylesheet, built anew at each call (it is small): one rule per line.
QString notePrintCss();

/// `v` with two decimals, then trailing zeros and a bare point dropped: 5.10 → "5.1", 306 → "306".
QString _n(double v);
/// A design length on paper: `v` × 0.85 by _n, then "px" (16 → "13.6px").
QString _px(double v);
/// "rgb(r,g,b)" for an opaque colour, else "rgba(r,g,b,alpha)" with the alpha by _n.
QString _color(const QColor &color);
/// The font declarations of `style`, joined by ";": family stack, size, line height, weight,
/// italic only when set, letter spacing only when the style has one.
QString _font(const PrintTextStyle &style);

} // namespace orvane
