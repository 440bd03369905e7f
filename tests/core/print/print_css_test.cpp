/*
 * Checks the stylesheet that notePrintCss() builds for printed notes, from single values up to
 * whole rules. The first tests pin the formatters for numbers, scaled lengths, colours and fonts.
 * The later ones pick finished rules out of the stylesheet and compare them as text, so a changed
 * digit, order or separator shows up. One scale runs through the expected values: a design length
 * times 0.85 gives the printed px. The last test switches the app theme to dark and expects the
 * same text, because the printout keeps the light palette.
 */
#include "core/app/preferences_provider.h"
#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "core/print/print_css.h"
#include "core/theme/orvane_theme.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/window/system_color_scheme.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// The declarations of the rule for `selector`, which stands on a line of its own.
QString ruleOf(const QString &css, const QString &selector)
{
    for (const QString &line : css.split(u'\n')) {
        // The opening brace is part of the match, so asking for .code does not stop at .code pre.
        // From a line such as a{b:c} the cut leaves b:c, without the closing brace.
        if (line.startsWith(selector + u'{'))
            return line.mid(selector.size() + 1).chopped(1);
    }
    // A selector that is not found gives a null string, which differs from the texts expected
    // below, so a renamed rule fails its test.
    return {};
}

} // namespace

TEST(PrintCss, NumbersAndLengths)
{
    // Each px text is the value times 0.85 with at most two decimals: 24 gives 20.4px and 360
    // gives 306px. -0.5 gives -0.425 on paper, a tie at the second decimal, and the row pins it as
    // -0.42px.
    const struct {
        double value;
        const char16_t *number;
        const char16_t *px;
    } cases[] = {
        {6, u"6", u"5.1px"},      {16, u"16", u"13.6px"}, {24, u"24", u"20.4px"}, {360, u"360", u"306px"},
        {0.2, u"0.2", u"0.17px"}, {0, u"0", u"0px"},      {10, u"10", u"8.5px"},  {-0.5, u"-0.5", u"-0.42px"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(_n(c.value), QString::fromUtf16(c.number)) << c.value;
        EXPECT_EQ(_px(c.value), QString::fromUtf16(c.px)) << c.value;
    }
    EXPECT_EQ(_n(5.10), u"5.1"_s);
    // Rounding to two decimals comes first and the trailing zeros go after it, so 306.004 becomes
    // 306 and not 306.00.
    EXPECT_EQ(_n(306.004), u"306"_s);
    EXPECT_EQ(_n(0.17), u"0.17"_s);
}

TEST(PrintCss, ColoursAndFonts)
{
    EXPECT_EQ(_color(QColor(31, 27, 22)), u"rgb(31,27,22)"_s);
    // The alpha channel is written as a fraction of 255: 51 / 255 = 0.2. The opaque colour above
    // takes the shorter rgb() form.
    EXPECT_EQ(_color(QColor(107, 98, 88, 51)), u"rgba(107,98,88,0.2)"_s);

    // 16.5 * 0.85 = 14.025 is written as 14.03px, and the line height is 16.5 * 1.62 * 0.85 =
    // 22.72px. A style without a letter spacing gets no such declaration at all.
    PrintTextStyle italicSerif{u"Newsreader"_s, 16.5, 400, 1.62, std::nullopt, true};
    EXPECT_EQ(_font(italicSerif), u"font-family:'Newsreader',Georgia,serif;font-size:14.03px;line-height:22.72px;"
                                  u"font-weight:400;font-style:italic"_s);
    // A letter spacing of zero is still written out, unlike a missing one. The line height, 13 *
    // 1.5 * 0.85 = 16.575, comes out as 16.57px although 14.025 went up to 14.03, so reordering
    // the floating point steps may change a digit here.
    PrintTextStyle mono{u"JetBrainsMono"_s, 13, 400, 1.5, 0.0, false};
    EXPECT_EQ(_font(mono), u"font-family:'JetBrainsMono',Consolas,monospace;font-size:11.05px;line-height:16.57px;"
                           u"font-weight:400;letter-spacing:0px"_s);
    // A family that is neither the serif nor the monospace one falls back to HankenGrotesk, and
    // its own name does not reach the stylesheet.
    PrintTextStyle other{u"Anything"_s, 10, 700, 1.3, 1.8, false};
    EXPECT_EQ(_font(other), u"font-family:'HankenGrotesk',sans-serif;font-size:8.5px;line-height:11.05px;"
                            u"font-weight:700;letter-spacing:1.53px"_s);
}

TEST(PrintCss, StylesheetUsesTheLightPaletteAndThePaperTypeScale)
{
    const QString css = notePrintCss();
    EXPECT_EQ(ruleOf(css, u"body"_s), u"font-family:'Newsreader',Georgia,serif;font-size:14.03px;"
                                      u"line-height:22.72px;font-weight:400;color:rgb(31,27,22)"_s)
        << "the body style has no letter spacing";
    EXPECT_EQ(ruleOf(css, u".code"_s), u"margin:3.4px 0px 13.6px;background:rgb(255,253,248);"
                                       u"border:1px solid rgba(107,98,88,0.2);border-radius:8.5px;"
                                       u"break-inside:avoid;page-break-inside:avoid"_s);
    // CSS inherits letter-spacing, so the explicit zero keeps the spacing of a surrounding element
    // out of the code.
    EXPECT_TRUE(ruleOf(css, u".code pre"_s).contains(u";letter-spacing:0px;color:rgb(31,27,22);"_s));
    EXPECT_EQ(ruleOf(css, u".title"_s), u"font-family:'Newsreader',Georgia,serif;font-size:27.2px;"
                                        u"line-height:29.92px;font-weight:500;letter-spacing:-0.42px;"
                                        u"color:rgb(31,27,22);margin:0"_s);
    EXPECT_EQ(ruleOf(css, u".summary-label"_s), u"font-family:'HankenGrotesk',sans-serif;font-size:8.92px;"
                                                u"line-height:11.6px;font-weight:700;letter-spacing:1.53px;"
                                                u"color:rgb(107,98,88)"_s);
    EXPECT_EQ(ruleOf(css, u".tbl .cv"_s), u"max-width:306px;overflow-wrap:anywhere"_s);
    // The hairline stays at 1px, while its margins follow the scale: 16 gives 13.6px and 18 gives
    // 15.3px.
    EXPECT_EQ(ruleOf(css, u".rule"_s), u"height:1px;margin:13.6px 0px 15.3px;background:linear-gradient(to right,"
                                       u"rgba(194,119,46,0.6) 0%,rgba(194,119,46,0) 70%)"_s);
    EXPECT_EQ(ruleOf(css, u".dropcap .cap"_s), u"float:left;font-family:'Newsreader',Georgia,serif;font-weight:500;"
                                               u"font-style:normal;color:rgb(31,27,22);font-size:51.89px;"
                                               u"line-height:51.89px;margin:-3.29px 8.5px -3.66px 0px"_s);
    EXPECT_EQ(ruleOf(css, u".task.done .box"_s),
              u"background:rgb(194,119,46);border-color:rgb(194,119,46);color:rgb(255,253,248)"_s);
    // The page rule has another at-rule nested inside it, so only its first 17 characters are
    // compared.
    EXPECT_EQ(ruleOf(css, u"@page"_s).left(17), u"margin:0.75in;@to"_s);
    EXPECT_TRUE(css.contains(u"\n@media screen{html,body{visibility:hidden;background:transparent;"
                             u"overflow:hidden}}\n"_s));
    EXPECT_FALSE(css.contains(u"small-caps"_s));
}

TEST(PrintCss, SyntaxColoursShareOneLineAfterTheCodeRules)
{
    const QString muted = u"{color:rgb(107,98,88);font-style:italic}"_s;
    const QString accent = u"{color:rgb(194,119,46)}"_s;
    const QString green = u"{color:rgb(143,167,107)}"_s;
    const QString copper = u"{color:rgb(203,124,77)}"_s;
    const QString ochre = u"{color:rgb(216,162,74)}"_s;
    const QString teal = u"{color:rgb(111,166,181)}"_s;
    const QString expected = u".hl-comment"_s + muted + u".hl-quote"_s + muted + u".hl-keyword"_s + accent
        + u".hl-built_in"_s + accent + u".hl-literal"_s + accent + u".hl-selector-tag"_s + accent + u".hl-section"_s
        + accent + u".hl-string"_s + green + u".hl-meta-string"_s + green + u".hl-regexp"_s + green
        + u".hl-addition"_s + green + u".hl-number"_s + copper + u".hl-symbol"_s + copper + u".hl-bullet"_s + copper
        + u".hl-link"_s + copper + u".hl-type"_s + ochre + u".hl-attr"_s + ochre + u".hl-attribute"_s + ochre
        + u".hl-name"_s + ochre + u".hl-tag"_s + ochre + u".hl-meta"_s + ochre + u".hl-title-function"_s + ochre
        + u".hl-class"_s + teal + u".hl-title"_s + teal;

    const QStringList lines = notePrintCss().split(u'\n');
    const qsizetype at = lines.indexOf(expected);
    // indexOf gives -1 when the line is missing, and the neighbour below is read at index at - 1,
    // so the test has to stop here unless the position is above zero.
    ASSERT_GT(at, 0);
    EXPECT_TRUE(lines.at(at - 1).startsWith(u".code pre{"_s));
    EXPECT_TRUE(lines.at(at + 1).startsWith(u".divider{"_s));
}

TEST(PrintCss, DarkThemeGivesTheSameStylesheet)
{
    ProviderContainer container{{
        preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
        themeModeProvider.overrideWith([] { return std::make_shared<ThemeModeController>(ThemeMode::light); }),
        textScaleProvider.overrideWith([] { return std::make_shared<TextScaleController>(1.0); }),
    }};
    SystemColorScheme *system = SystemColorScheme::detached();
    OrvaneTheme theme(container, system);
    const QString light = notePrintCss();
    container.notifier(themeModeProvider).set(ThemeMode::dark);
    // Without this check the comparison below would also hold if the switch had never reached the
    // theme.
    ASSERT_TRUE(theme.dark());
    EXPECT_EQ(notePrintCss(), light);
    delete system;
}
