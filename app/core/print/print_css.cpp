/*
 * Writes the print stylesheet as text, from the theme's type scale and light palette. Theme styles
 * are first turned into PrintTextStyle values in design pixels, and the small formatting helpers
 * scale them to paper only when a declaration is written. A length that is already in paper pixels
 * must therefore go through _n, since _px would scale it a second time. The rules are appended in
 * cascade order: where two selectors weigh the same, the later one wins, so moving a rule can
 * change the page.
 */
#include "core/print/print_css.h"

#include "core/theme/orvane_colors.h"
#include "core/theme/orvane_type.h"
#include "core/widgets/document/code_theme.h"
#include "core/widgets/document/drop_cap_layout.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Design pixels to paper: the reading pane's sizes come out a little smaller in print.
constexpr double kPaperScale = 0.85;

// The drop capital's margins in print, fitted to Newsreader's metrics at the paper body size.
constexpr double kCapMarginTop = -3.2888625;
// Both margins are already paper pixels and are written unscaled, as -3.29px and -3.66px. They
// have to be fitted again when the paper scale or the body size changes.
constexpr double kCapMarginBottom = -3.6626375;

// The stylesheet's text styles: the theme's type scale, some adjusted for paper.
struct PrintStyles {
    PrintTextStyle body;
    PrintTextStyle title;
    PrintTextStyle heading;
    PrintTextStyle summaryLine;
    PrintTextStyle tableCell;
    PrintTextStyle mono;
    PrintTextStyle monoLabel;
    PrintTextStyle code;
    PrintTextStyle summaryLabel;
    PrintTextStyle tableHeader;
};

// The letter spacing is passed separately from the style so that a caller can leave it out:
// nullopt writes no declaration, while 0 writes "letter-spacing:0px".
PrintTextStyle fromTheme(const OrvaneTextStyle &s, std::optional<double> letterSpacing)
{
    return PrintTextStyle{s.family, s.baseSize, s.weight, s.height, letterSpacing, false};
}

PrintStyles printStyles()
{
    const OrvaneType type = OrvaneType::standard();
    PrintStyles s;
    s.body = fromTheme(type.body, std::nullopt);
    s.title = fromTheme(type.display, type.display.letterSpacing);
    // Small capitals are left to the screen: print keeps the heading's plain letters.
    s.heading = fromTheme(type.heading, type.heading.letterSpacing);
    s.summaryLine = fromTheme(type.bodySmall, std::nullopt);
    s.tableCell = fromTheme(type.body, std::nullopt);
    // Size and height work together: 15 × 1.45 is a line of 21.75 design pixels, which prints as a
    // 12.75px font on an 18.49px line.
    s.tableCell.size = 15;
    s.tableCell.height = 1.45;
    s.mono = fromTheme(type.mono, type.mono.letterSpacing);
    // Copied from mono, so the label follows the theme's family, size and weight and differs only
    // in its spacing.
    s.monoLabel = s.mono;
    s.monoLabel.letterSpacing = 0.4;
    s.code = s.mono;
    s.code.size = 13;
    s.code.height = 1.5;
    s.code.letterSpacing = 0;
    s.summaryLabel = fromTheme(type.eyebrow, 1.8);
    s.summaryLabel.size = 10.5;
    s.summaryLabel.weight = 700;
    s.tableHeader = fromTheme(type.ui, std::nullopt);
    s.tableHeader.weight = 600;
    return s;
}

// Gives the fallback list for a logical family; a name that is neither serif nor mono gets the
// sans list. The first name in each list has to equal the family declared by the font-face rules,
// or the browser moves on to the next one.
QString familyStack(const QString &family)
{
    if (family == QStringView(OrvaneFamilies::serif))
        return u"'Newsreader',Georgia,serif"_s;
    if (family == QStringView(OrvaneFamilies::mono))
        return u"'JetBrainsMono',Consolas,monospace"_s;
    return u"'HankenGrotesk',sans-serif"_s;
}

// Joins the declarations with semicolons and ends the line, so .b with font-weight:700 becomes
// ".b{font-weight:700}" and a newline. Blocks that nest other rules, such as @page, are put
// together by hand.
QString rule(const QString &selector, const QStringList &declarations)
{
    return selector + u'{' + declarations.join(u';') + u"}\n"_s;
}

// Scales the values of a shorthand in the order given: {16, 0, 18} becomes "13.6px 0px 15.3px",
// which a margin reads as top, sides and bottom.
QString lengths(std::initializer_list<double> values)
{
    QStringList parts;
    for (const double v : values)
        parts << _px(v);
    return parts.join(u' ');
}

// The second property is the older name of the first. The pair is a QStringList so that rules can
// append it to their own declarations with +.
const QStringList kAvoidBreakInside{u"break-inside:avoid"_s, u"page-break-inside:avoid"_s};

// One rule per class of the highlighter's vocabulary, coloured as the reading pane colours code
// on the light paper; all on one line, in the theme's order.
QString syntaxColourRules(const OrvaneColors &palette)
{
    const CodeTheme theme = codeTheme(palette, codeBaseStyle(OrvaneType::standard(), palette));
    QString rules;
    for (const CodeThemeEntry &entry : theme.entries) {
        QStringList declarations{u"color:"_s + _color(entry.style.color)};
        if (entry.style.italic)
            declarations << u"font-style:italic"_s;
        // A dot inside a class name would read as a second class in a selector, so "a.b" becomes
        // ".hl-a-b". The markup has to form its class names the same way for the colours to apply.
        rules += u".hl-"_s + QString(entry.className).replace(u'.', u'-') + u'{' + declarations.join(u';') + u'}';
    }
    return rules;
}

} // namespace

// Rounds first and trims afterwards: 18.4875 becomes "18.49" and 20.4 goes from "20.40" to "20.4".
// QString::number ignores the user's locale, so the decimal mark is the point that CSS requires.
QString _n(double v)
{
    static const QRegularExpression trailing(u"\\.?0+$"_s);
    QString text = QString::number(v, 'f', 2);
    // Without this check a text that has no point, such as "300", would lose its own zeros.
    if (text.contains(u'.'))
        text.remove(trailing);
    return text;
}

QString _px(double v)
{
    return _n(v * kPaperScale) + u"px"_s;
}

QString _color(const QColor &color)
{
    const QColor c = color.toRgb();
    const QString channels = QString::number(c.red()) + u',' + QString::number(c.green()) + u','
        + QString::number(c.blue());
    // The comparison uses the 8-bit alpha, so an opacity that rounds to 255 is written as opaque.
    if (c.alpha() == 255)
        return u"rgb("_s + channels + u')';
    return u"rgba("_s + channels + u',' + _n(c.alphaF()) + u')';
}

QString _font(const PrintTextStyle &style)
{
    // The line height is written as a length, not as a factor, so text that inherits it keeps the
    // same line height at another font size. The page's script also relies on this: it parses the
    // computed line height as a number of pixels to judge the drop cap.
    QStringList d{
        u"font-family:"_s + familyStack(style.family),
        u"font-size:"_s + _px(style.size),
        u"line-height:"_s + _px(style.size * style.height),
        u"font-weight:"_s + QString::number(style.weight),
    };
    if (style.italic)
        d << u"font-style:italic"_s;
    if (style.letterSpacing)
        d << u"letter-spacing:"_s + _px(*style.letterSpacing);
    return d.join(u';');
}

// Resolves the colours and text styles once and then appends the rules, from page setup and note
// header through the kinds of block to inline marks and endnotes. Borders given as plain 1px are
// left unscaled on purpose of the literal, while lengths through _px or lengths shrink with the
// paper scale.
QString notePrintCss()
{
    const OrvaneColors palette = OrvaneColors::light();
    const PrintStyles type = printStyles();
    const QString ink = _color(palette.ink);
    const QString muted = _color(palette.muted);
    const QString accent = _color(palette.accent);
    const QString surface = _color(palette.surface);
    const QString softFill = _color(palette.accentSoft);
    const QString hairline = _color(palette.hairline);
    const auto accentAt = [&](double opacity) { return _color(withOpacity(palette.accent, opacity)); };
    const auto mutedAt = [&](double opacity) { return _color(withOpacity(palette.muted, opacity)); };

    // The drop capital spans two lines of paper body text, sized as on screen.
    const QString capSize = _n(dropCapFontSize(type.body.size * kPaperScale, type.body.height)) + u"px"_s;

    QString css;
    css += rule(u":root"_s, {u"color-scheme:light"_s});
    // Eight of the page's margin boxes, the corners and both ends of the top and bottom edges, are
    // given empty content, so each exists but shows no text.
    QString marginBoxes;
    for (const char16_t *box : {u"top-left", u"top-right", u"bottom-left", u"bottom-right", u"top-left-corner",
                                u"top-right-corner", u"bottom-left-corner", u"bottom-right-corner"})
        marginBoxes += u'@' + QString::fromUtf16(box) + u"{content:\"\"}"_s;
    css += u"@page{margin:0.75in;"_s + marginBoxes + u"}\n"_s;
    css += rule(u"html,body"_s, {u"margin:0"_s, u"padding:0"_s, u"background:#fff"_s});
    // visibility:hidden hides the page on screen but still lays it out, which the script needs to
    // measure the opening paragraph. With display:none its height would be 0, below one and a half
    // lines, and the drop cap would go each time. The inner rule is trimmed so that its newline
    // does not split the block.
    css += u"@media screen{"_s
        + rule(u"html,body"_s, {u"visibility:hidden"_s, u"background:transparent"_s, u"overflow:hidden"_s}).trimmed()
        + u"}\n"_s;
    css += rule(u"body"_s, {_font(type.body), u"color:"_s + ink});
    // Browsers may leave out backgrounds when printing; "exact" keeps the summary fill, the
    // gradients and the ticked boxes. With border-box, padding and border count towards a width,
    // so a table limited to 100% stays inside the column with its padding.
    css += rule(u"*"_s, {u"-webkit-print-color-adjust:exact"_s, u"print-color-adjust:exact"_s,
                         u"box-sizing:border-box"_s});
    css += rule(u"a"_s, {u"color:inherit"_s, u"text-decoration:none"_s});
    css += rule(u".kicker"_s, {_font(type.monoLabel), u"color:"_s + accent, u"margin-bottom:"_s + _px(6)});
    css += rule(u".title"_s, {_font(type.title), u"color:"_s + ink, u"margin:0"_s});
    css += rule(u".meta"_s, {_font(type.mono), u"color:"_s + muted, u"margin-top:"_s + _px(10)});
    // The line is a background and not a border, because it fades: 60% accent at the left edge,
    // nothing from 70% of the width onwards.
    css += rule(u".rule"_s, {u"height:1px"_s, u"margin:"_s + lengths({16, 0, 18}),
                             u"background:linear-gradient(to right,"_s + accentAt(0.6) + u" 0%,"_s + accentAt(0)
                                 + u" 70%)"_s});
    css += rule(u".summary"_s, QStringList{u"background:"_s + softFill, u"border-radius:"_s + _px(16),
                                           u"padding:"_s + lengths({16, 18}), u"margin-bottom:"_s + _px(24)}
                                   + kAvoidBreakInside);
    css += rule(u".summary-label"_s, {_font(type.summaryLabel), u"color:"_s + muted});
    css += rule(u".summary-items"_s, {u"padding-top:"_s + _px(9)});
    css += rule(u".summary-item"_s, {u"display:flex"_s, u"align-items:flex-start"_s, _font(type.summaryLine),
                                     u"padding-bottom:"_s + _px(5)});
    css += rule(u".summary-item .mk"_s, {u"color:"_s + accent, u"margin-right:"_s + _px(8), u"flex:none"_s});
    css += rule(u".summary-item .tx"_s, {u"color:"_s + ink, u"flex:1"_s, u"min-width:0"_s});
    css += rule(u".keep"_s, kAvoidBreakInside);
    // Avoiding a break after the heading keeps it from being left alone at the foot of a page. The
    // level rules below must stay after this one, since they override its size, colour and padding
    // with equal weight.
    css += rule(u".h"_s, {_font(type.heading), u"color:"_s + ink, u"margin:0"_s, u"padding-bottom:"_s + _px(7),
                          u"break-after:avoid"_s, u"page-break-after:avoid"_s});
    // The line height is repeated with the size because .h sets it as a length that would not
    // follow. Levels 1, 3 and 4 use 1.3 times their size here (24 × 1.3 = 31.2), so change both
    // numbers together.
    css += rule(u".h1"_s, {u"font-size:"_s + _px(24), u"letter-spacing:"_s + _px(0.2),
                           u"line-height:"_s + _px(31.2), u"padding-top:"_s + _px(26)});
    css += rule(u".h2"_s, {u"padding-top:"_s + _px(24)});
    css += rule(u".h3"_s, {u"font-size:"_s + _px(16), u"letter-spacing:"_s + _px(0.5), u"line-height:"_s + _px(20.8),
                           u"color:"_s + muted, u"padding-top:"_s + _px(18)});
    css += rule(u".h4"_s, {u"font-size:"_s + _px(14.5), u"letter-spacing:"_s + _px(0.5),
                           u"line-height:"_s + _px(18.85), u"color:"_s + muted, u"font-style:italic"_s,
                           u"padding-top:"_s + _px(15)});
    // When a paragraph runs over a page break, at least two lines stay on each side of it.
    css += rule(u".para"_s, {u"margin:"_s + lengths({0, 0, 16}), u"orphans:2"_s, u"widows:2"_s,
                             u"overflow-wrap:break-word"_s});
    // The selector hangs on the paragraph's dropcap class, so when the script removes that class
    // the letter falls back to ordinary text without further changes. The font size and the
    // vertical margins are already in paper pixels; only the gap on the right is scaled here.
    css += rule(u".dropcap .cap"_s, {u"float:left"_s, u"font-family:'Newsreader',Georgia,serif"_s,
                                     u"font-weight:500"_s, u"font-style:normal"_s, u"color:"_s + ink,
                                     u"font-size:"_s + capSize, u"line-height:"_s + capSize,
                                     u"margin:"_s + _n(kCapMarginTop) + u"px "_s + _px(kDropCapGap) + u' '
                                         + _n(kCapMarginBottom) + u"px "_s + _px(0)});
    css += rule(u".li"_s, QStringList{u"display:flex"_s, u"align-items:flex-start"_s, u"padding-bottom:"_s + _px(5)}
                              + kAvoidBreakInside);
    css += rule(u".li .mk"_s, {u"color:"_s + accent, u"margin-right:"_s + _px(10), u"flex:none"_s});
    // A flex item is normally no narrower than its longest word, and break-word does not lower
    // that limit. min-width:0 lifts it, so a long address wraps instead of running off the paper.
    css += rule(u".li .tx"_s, {u"flex:1"_s, u"min-width:0"_s, u"overflow-wrap:break-word"_s});
    // The border counts inside the 18 design pixels, which leaves 18 - 2 × 1.5 = 15 for the
    // 13-pixel svg.
    css += rule(u".box"_s, {u"flex:none"_s, u"width:"_s + _px(18), u"height:"_s + _px(18),
                            u"margin:"_s + lengths({3, 10, 0, 0}), u"border-radius:"_s + _px(5),
                            u"border:"_s + _px(1.5) + u" solid "_s + mutedAt(0.6), u"display:flex"_s,
                            u"align-items:center"_s, u"justify-content:center"_s});
    css += rule(u".task.done .box"_s,
                {u"background:"_s + accent, u"border-color:"_s + accent, u"color:"_s + surface});
    css += rule(u".box svg"_s, {u"width:"_s + _px(13), u"height:"_s + _px(13)});
    css += rule(u".task.done .tx"_s, {u"color:"_s + muted, u"text-decoration:line-through"_s,
                                      u"text-decoration-color:"_s + muted});
    css += rule(u".q"_s, QStringList{u"color:"_s + muted, u"font-style:italic"_s,
                                     u"border-left:"_s + _px(2) + u" solid "_s + accent,
                                     u"padding-left:"_s + _px(16), u"margin-bottom:"_s + _px(16)}
                             + kAvoidBreakInside + QStringList{u"overflow-wrap:break-word"_s});
    // Padding lies inside the left border and margin lies outside it. A quote marked "below"
    // therefore swaps its margin for padding, and its bar runs on to the next quote without a gap;
    // with "above" on that one, the texts are 5.1px + 5.1px apart.
    css += rule(u".q.above"_s, {u"padding-top:"_s + _px(6)});
    css += rule(u".q.below"_s, {u"padding-bottom:"_s + _px(6), u"margin-bottom:0"_s});
    css += rule(u".code"_s, QStringList{u"margin:"_s + lengths({4, 0, 16}), u"background:"_s + surface,
                                        u"border:1px solid "_s + hairline, u"border-radius:"_s + _px(10)}
                                + kAvoidBreakInside);
    css += rule(u".code .lang"_s, {_font(type.mono), u"color:"_s + muted, u"padding:"_s + lengths({10, 14, 0})});
    // Paper cannot scroll sideways, so long code lines wrap: pre-wrap keeps the indentation and
    // line breaks, and "anywhere" splits even an unbroken run of characters.
    css += rule(u".code pre"_s, {_font(type.code), u"color:"_s + ink, u"margin:0"_s, u"padding:"_s + _px(14),
                                 u"white-space:pre-wrap"_s, u"overflow-wrap:anywhere"_s,
                                 u"word-break:break-word"_s});
    css += syntaxColourRules(palette) + u'\n';
    css += rule(u".divider"_s, {u"padding:"_s + lengths({16, 0}), u"display:flex"_s, u"justify-content:center"_s});
    css += rule(u".divider span"_s, {u"display:block"_s, u"width:"_s + _px(64), u"height:"_s + _px(2),
                                     u"border-radius:"_s + _px(1),
                                     u"background:linear-gradient(to right,"_s + accentAt(0) + u','
                                         + accentAt(0.7) + u',' + accentAt(0) + u')'});
    // The width is given twice: a browser drops the value it does not know and keeps the last one
    // it does.
    css += rule(u".tbl"_s, {u"margin:"_s + lengths({4, 0, 16}), u"width:-webkit-fit-content"_s,
                            u"width:fit-content"_s, u"max-width:100%"_s, u"background:"_s + surface,
                            u"border:1px solid "_s + hairline, u"border-radius:"_s + _px(10),
                            u"padding:"_s + lengths({6, 4, 12})});
    css += rule(u".tbl table"_s, {u"border-collapse:collapse"_s, u"width:100%"_s});
    css += rule(u".tbl th,.tbl td"_s, {u"padding:"_s + lengths({8, 12}), u"vertical-align:top"_s,
                                       u"text-align:left"_s});
    css += rule(u".tbl th"_s, {_font(type.tableHeader), u"color:"_s + ink, u"border-bottom:1px solid "_s + hairline});
    css += rule(u".tbl td"_s, {_font(type.tableCell), u"color:"_s + ink});
    // Only the rows resist breaking, so a long table can still continue on the next page between
    // two rows.
    css += rule(u".tbl tr"_s, kAvoidBreakInside);
    // Limits the content to 306px, so one long value cannot take the width from the other columns.
    css += rule(u".tbl .cv"_s, {u"max-width:"_s + _px(360), u"overflow-wrap:anywhere"_s});
    // Two classes outweigh the class and element of the cell rule above, so these alignments win
    // over its text-align:left.
    css += rule(u".tbl .center"_s, {u"text-align:center"_s});
    css += rule(u".tbl .right"_s, {u"text-align:right"_s});
    css += rule(u".lnk"_s, {u"color:"_s + accent, u"text-decoration:underline"_s,
                            u"text-decoration-color:"_s + accentAt(0.6)});
    css += rule(u".b"_s, {u"font-weight:700"_s});
    css += rule(u".i"_s, {u"font-style:italic"_s});
    // The size is relative, so inline code shrinks or grows with the text around it, in a heading
    // as well as in a paragraph.
    css += rule(u".c"_s, {u"font-family:"_s + familyStack(QString::fromUtf16(OrvaneFamilies::mono)),
                          u"font-size:0.88em"_s, u"color:"_s + ink, u"background:"_s + softFill});
    // line-height:0 keeps the small number from making its line taller than its neighbours.
    css += rule(u".fn"_s, {u"font-family:"_s + familyStack(QString::fromUtf16(OrvaneFamilies::sans)),
                           u"font-weight:600"_s, u"font-size:0.62em"_s, u"line-height:0"_s, u"color:"_s + accent,
                           u"margin-left:1px"_s});
    // The height limit is 306px on paper; together with the width limit it keeps a tall picture
    // from taking up a whole page.
    css += rule(u".img"_s, {u"display:inline-block"_s, u"vertical-align:bottom"_s, u"max-width:100%"_s,
                            u"max-height:"_s + _px(360), u"border-radius:"_s + _px(8), u"margin:"_s + lengths({6, 0}),
                            u"break-inside:avoid"_s});
    css += rule(u".alt"_s, {u"color:"_s + muted, u"font-style:italic"_s});
    css += rule(u".endnotes"_s, QStringList{u"margin-top:"_s + _px(8)} + kAvoidBreakInside);
    css += rule(u".endnotes .label"_s, {_font(type.monoLabel), u"color:"_s + accent, u"margin-bottom:"_s + _px(8)});
    css += rule(u".endnotes ol"_s, {u"margin:0"_s, u"padding:0"_s, u"list-style:none"_s});
    css += rule(u".endnotes li"_s, {u"display:flex"_s, u"align-items:flex-start"_s, _font(type.mono),
                                    u"color:"_s + ink, u"padding-bottom:"_s + _px(4)});
    // The minimum width of 11.9px makes the addresses line up behind numbers that are narrower
    // than that.
    css += rule(u".endnotes .n"_s, {u"color:"_s + accent, u"margin-right:"_s + _px(8), u"flex:none"_s,
                                    u"min-width:"_s + _px(14)});
    // Addresses often have no spaces to break at, so they may be split at any character.
    css += rule(u".endnotes .u"_s, {u"flex:1"_s, u"min-width:0"_s, u"overflow-wrap:anywhere"_s});
    return css;
}

} // namespace orvane
