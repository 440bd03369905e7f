/*
 * Tests the theme in two halves. The first checks fixed values: colour roles, text styles, bundled
 * fonts, and the control and toast colours built for a brightness. The second runs a live theme on
 * a provider container, a test clock and a fake desktop colour scheme. A mode change there blends
 * the colours over 200 milliseconds, while a text scale change applies without the clock moving.
 * Time passes by advancing the clock, so the blends can be checked at exact fractions.
 */
#include "core/app/preferences_provider.h"
#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "core/theme/orvane_fonts.h"
#include "core/theme/orvane_theme.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/window/system_color_scheme.h"
#include "support/qt_printers.h"
#include "support/ui/test_clock.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Sets alpha to 255 and keeps red, green and blue, so a translucent colour can be compared with
// its solid base: 0x336B6258 becomes 0xFF6B6258.
QRgb opaque(const QColor &color)
{
    return color.rgba() | 0xFF000000u;
}

// Compares channel by channel, alpha included. The default tolerance of 1 allows for rounding when
// a blended colour is reduced to 8 bits.
bool near(const QColor &a, const QColor &b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

TEST(Theme, ColourRolesOfBothVariants)
{
    const struct {
        const char *role;
        // A pointer to member lets one row read the same role from the light and the dark palette.
        QColor OrvaneColors::*field;
        QRgb light;
        QRgb dark;
    } roles[] = {
        {"background", &OrvaneColors::background, 0xFFF7F3EC, 0xFF16130F},
        {"surface", &OrvaneColors::surface, 0xFFFFFDF8, 0xFF211D18},
        {"ink", &OrvaneColors::ink, 0xFF1F1B16, 0xFFECE6DC},
        {"muted", &OrvaneColors::muted, 0xFF6B6258, 0xFF9A9082},
        {"accent", &OrvaneColors::accent, 0xFFC2772E, 0xFFE2964A},
        {"accentSoft", &OrvaneColors::accentSoft, 0xFFF0E4D2, 0xFF2C2519},
    };
    const OrvaneColors light = OrvaneColors::light();
    const OrvaneColors dark = OrvaneColors::dark();
    for (const auto &role : roles) {
        // rgba() includes alpha, so the 0xFF at the front of the table's values also proves that
        // these six roles are opaque.
        EXPECT_EQ((light.*role.field).rgba(), role.light) << role.role;
        EXPECT_EQ((dark.*role.field).rgba(), role.dark) << role.role;
    }
    // The hairline is muted at a low opacity, the only translucent role.
    EXPECT_EQ(opaque(light.hairline), 0xFF6B6258u);
    // Alpha is compared as a fraction with some slack, because QColor stores it as an integer and
    // 0.2 does not come back exactly.
    EXPECT_NEAR(light.hairline.alphaF(), 0.2, 1e-3);
    EXPECT_EQ(opaque(dark.hairline), 0xFF9A9082u);
    EXPECT_NEAR(dark.hairline.alphaF(), 0.24, 1e-3);

    EXPECT_EQ(destructiveColor().rgba(), 0xFFB4502Au);
    EXPECT_EQ(errorTextColor().rgba(), 0xFFB3402Eu);
}

TEST(Theme, NineTextStylesInThreeFamiliesScaleWithTheText)
{
    const struct {
        OrvaneTextStyle OrvaneType::*field;
        const char16_t *family;
        qreal size;
        int weight;
        qreal letterSpacing;
        qreal height;
    } styles[] = {
        {&OrvaneType::display, u"Newsreader", 32, 500, -0.5, 1.1},
        {&OrvaneType::title, u"Newsreader", 18.5, 500, -0.1, 1.25},
        {&OrvaneType::heading, u"Newsreader", 18, 600, 0.3, 1.3},
        {&OrvaneType::body, u"Newsreader", 16.5, 400, 0, 1.62},
        {&OrvaneType::bodySmall, u"Newsreader", 14.5, 400, 0, 1.5},
        {&OrvaneType::ui, u"HankenGrotesk", 14, 500, 0, 1.4},
        {&OrvaneType::uiStrong, u"HankenGrotesk", 13, 600, 0, 1.4},
        {&OrvaneType::eyebrow, u"HankenGrotesk", 11, 600, 1.6, 1.3},
        {&OrvaneType::mono, u"JetBrainsMono", 11, 400, 0.2, 1.3},
    };
    // Covers the plain size, a reduction and an enlargement. Body text at 1.4 is 16.5 × 1.4 =
    // 23.1, and its line height is 23.1 × 1.62 = 37.422.
    for (const qreal scale : {1.0, 0.85, 1.4}) {
        const OrvaneType type = OrvaneType::standard().scaled(scale);
        for (const auto &expected : styles) {
            const OrvaneTextStyle &style = type.*expected.field;
            SCOPED_TRACE(QString::fromUtf16(expected.family).toStdString() + " " + std::to_string(expected.size));
            EXPECT_EQ(style.family, QString::fromUtf16(expected.family));
            EXPECT_DOUBLE_EQ(style.size(), expected.size * scale);
            EXPECT_DOUBLE_EQ(style.lineHeight(), expected.size * scale * expected.height);
            EXPECT_EQ(style.weight, expected.weight);
            EXPECT_DOUBLE_EQ(style.letterSpacing, expected.letterSpacing) << "letter spacing is not scaled";
            // QFontInfo reports whole pixels, so a size of 16.5 can come back as 16 or 17; the
            // tolerance of one pixel allows for that.
            EXPECT_NEAR(QFontInfo(style.font()).pixelSize(), expected.size * scale, 1.0);
        }
    }
    EXPECT_TRUE(OrvaneType::standard().heading.smallCaps);
}

TEST(Theme, BundledFontsServeTheLogicalFamiliesByWeight)
{
    // The result lists what failed to register, so empty means success. The second call runs only
    // when the check fails, to name the failures in the message.
    EXPECT_TRUE(registerOrvaneFonts().isEmpty()) << registerOrvaneFonts().join(u", ").toStdString();
    const QString serif = resolvedFamily(u"Newsreader"_s);
    // The family is compared by its beginning, which leaves room for a suffix after "Newsreader";
    // the two families below must match exactly.
    EXPECT_TRUE(serif.startsWith(u"Newsreader"_s)) << serif.toStdString();
    EXPECT_EQ(resolvedFamily(u"HankenGrotesk"_s), u"Hanken Grotesk"_s);
    EXPECT_EQ(resolvedFamily(u"JetBrainsMono"_s), u"JetBrains Mono"_s);

    const OrvaneType type = OrvaneType::standard();
    // The style name shows which face the font system really picked. Weight 400 must give Regular,
    // 500 Medium and 600 SemiBold; a missing face would show up here as a substitute.
    EXPECT_EQ(QFontInfo(type.body.font()).styleName(), u"Regular"_s);
    EXPECT_EQ(QFontInfo(type.title.font()).styleName(), u"Medium"_s);
    EXPECT_EQ(QFontInfo(type.heading.font()).styleName(), u"SemiBold"_s);
    EXPECT_EQ(QFontInfo(type.ui.font()).styleName(), u"Medium"_s);
    EXPECT_EQ(QFontInfo(type.uiStrong.font()).styleName(), u"SemiBold"_s);
    QFont italic = type.body.font();
    italic.setItalic(true);
    EXPECT_EQ(QFontInfo(italic).styleName(), u"Italic"_s);
}

TEST(Theme, BuildGivesTheControlsAndTheToastTheirColours)
{
    const struct {
        Brightness brightness;
        QColor toastBackground;
    } variants[] = {
        {Brightness::light, QColor::fromRgba(0xFFFFFDF8)},
        // ink at 5 % over surface: 0x21 + (0xEC − 0x21) × 0.05 …
        {Brightness::dark, QColor(43, 39, 34)},
    };
    for (const auto &variant : variants) {
        const OrvaneThemeData theme = buildOrvaneTheme(variant.brightness);
        const OrvaneColors &c = theme.colors;
        EXPECT_EQ(c, OrvaneColors::of(variant.brightness));
        EXPECT_EQ(theme.scheme.primary, c.accent);
        EXPECT_EQ(theme.scheme.onPrimary, c.background);
        EXPECT_EQ(theme.scheme.surface, c.surface);
        EXPECT_EQ(theme.scheme.onSurface, c.ink);
        EXPECT_EQ(theme.pageBackground, c.background);
        // Only alpha matters here: at 0 the splash is invisible whatever its colour.
        EXPECT_EQ(theme.splashColor.alpha(), 0);
        EXPECT_EQ(opaque(theme.hoverColor), opaque(c.accent));
        EXPECT_NEAR(theme.hoverColor.alphaF(), 0.07, 1e-3);
        EXPECT_EQ(theme.bottomSheetMaxWidth, 600);
        EXPECT_EQ(theme.defaultFontFamily, u"Newsreader"_s);

        EXPECT_TRUE(near(theme.toast.background, variant.toastBackground))
            << theme.toast.background.name().toStdString();
        EXPECT_EQ(theme.toast.actionColor, c.accent);
        EXPECT_EQ(theme.toast.disabledActionColor, c.muted);
        EXPECT_EQ(theme.toast.messageColor, c.ink);
        EXPECT_EQ(theme.toast.message, theme.type.ui);
        EXPECT_EQ(theme.toast.borderColor, c.hairline);
        EXPECT_EQ(theme.toast.elevation, 6);
        EXPECT_EQ(theme.toast.radius, 14);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments. The order is left, top, right, bottom.
        EXPECT_EQ((std::array{theme.toast.insetLeft, theme.toast.insetTop, theme.toast.insetRight,
                              theme.toast.insetBottom}),
                  (std::array<qreal, 4>{16, 5, 16, 16}));

        EXPECT_EQ(theme.type, OrvaneType::standard());
        const OrvaneSpacing s = theme.spacing;
        EXPECT_EQ((std::array{s.xs, s.sm, s.md, s.lg, s.xl, s.control, s.gutter}),
                  (std::array{4, 8, 12, 16, 24, 14, 22}));
        EXPECT_EQ(theme.motion.duration, 260);
    }
    const QEasingCurve curve = OrvaneMotion::standardCurve();
    EXPECT_NEAR(curve.valueForProgress(0.0), 0.0, 1e-6);
    EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-6);
    // A linear curve would be at 0.25 here, so a value above 0.6 shows that most of the movement
    // comes early.
    EXPECT_GT(curve.valueForProgress(0.25), 0.6) << "the curve starts fast and eases out";
}

// Sets up a live theme that starts light at text scale 1.0. Members are built in the order they
// are declared, so the container and the colour scheme must stay above the theme that takes them.
class ThemeFollowing : public ::testing::Test
{
protected:
    ProviderContainer container{{
        preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
        themeModeProvider.overrideWith([] { return std::make_shared<ThemeModeController>(ThemeMode::light); }),
        textScaleProvider.overrideWith([] { return std::make_shared<TextScaleController>(1.0); }),
    }};
    TestClock clock;
    // A raw pointer owned by the fixture and deleted in its destructor. Tests set the desktop's
    // preference on it by hand.
    SystemColorScheme *system = SystemColorScheme::detached();
    OrvaneTheme theme{container, system};

    ~ThemeFollowing() override { delete system; }
};

TEST_F(ThemeFollowing, ModeChangeMovesTheColoursOver200MillisecondsAndTheRestAtOnce)
{
    const OrvaneColors light = OrvaneColors::light();
    const OrvaneColors dark = OrvaneColors::dark();
    ASSERT_EQ(theme.colors(), light) << "the first frame has the stored variant, not an animation";
    const OrvaneSpacing spacing = theme.space();
    const OrvaneMotion motion = theme.motion();

    container.notifier(themeModeProvider).set(ThemeMode::dark);
    // The mode flips at once, but the colours stay at their starting values until the clock moves.
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(theme.colors(), light);

    clock.advance(96ms);
    const QColor halfway = theme.colors().background;
    EXPECT_NE(halfway, light.background);
    EXPECT_NE(halfway, dark.background);
    // 96 of 200 milliseconds is 0.48, so the blend follows time linearly, with no easing.
    EXPECT_TRUE(near(halfway, lerpColor(light.background, dark.background, 0.48)));
    EXPECT_EQ(theme.space(), spacing);
    EXPECT_EQ(theme.motion(), motion);

    // 96 + 104 reaches exactly 200 milliseconds, where the colours must equal the dark set and the
    // animation must have stopped.
    clock.advance(104ms);
    EXPECT_EQ(theme.colors(), dark);
    EXPECT_EQ(theme.toast().background, buildOrvaneTheme(Brightness::dark).toast.background);
    EXPECT_FALSE(theme.animating());
}

TEST_F(ThemeFollowing, AChangeDuringAChangeStartsFromTheColoursOnScreen)
{
    container.notifier(themeModeProvider).set(ThemeMode::dark);
    clock.advance(96ms);
    // Copied before the second change, because the new blend has to begin at this in-between
    // colour. Starting from the full dark colour would show as a jump.
    const QColor shown = theme.colors().background;
    container.notifier(themeModeProvider).set(ThemeMode::light);
    clock.advance(16ms);
    // The second change gets its own 200 milliseconds, so 16 of them make 0.08.
    EXPECT_TRUE(near(theme.colors().background, lerpColor(shown, OrvaneColors::light().background, 0.08)));
    clock.advance(200ms);
    EXPECT_EQ(theme.colors(), OrvaneColors::light());
}

TEST_F(ThemeFollowing, TextScaleAppliesAtOnceToEveryStyleAndTheToast)
{
    container.notifier(textScaleProvider).set(1.4);
    EXPECT_DOUBLE_EQ(theme.textScale(), 1.4);
    // No clock step comes before these checks, so a scale that was animated would fail. The
    // expected sizes are 23.1, 15.4 and 19.6.
    EXPECT_DOUBLE_EQ(theme.type().body.size(), 16.5 * 1.4);
    EXPECT_DOUBLE_EQ(theme.type().mono.size(), 11 * 1.4);
    EXPECT_DOUBLE_EQ(theme.toast().message.size(), 14 * 1.4);
}

TEST_F(ThemeFollowing, SystemModeFollowsTheDesktopAndIsLightWithoutAPreference)
{
    container.notifier(themeModeProvider).set(ThemeMode::system);
    // Nothing has set a desktop preference yet, and the system mode then falls back to light.
    EXPECT_FALSE(theme.dark());
    system->setPrefersDark(true);
    EXPECT_TRUE(theme.dark());
    system->setPrefersDark(false);
    EXPECT_FALSE(theme.dark());
}
