// The boot splash: how long it covers the window for stores that open quickly, slowly, never or
// with an error; that it takes the clicks but not the caption bar's; that it is always dark.

#include "app/boot_splash_controller.h"
#include "core/app/theme_mode_controller.h"
#include "frame_support.h"
#include "platform/secure/secure_store_exception.h"
#include "support/ui/qml_harness.h"
#include "support/ui/test_clock.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

struct SplashCase {
    const char *name;
    /// When the store finishes opening; none: it never does.
    std::optional<std::chrono::milliseconds> store;
    bool fails;
    std::chrono::milliseconds fadeAt;
};

TEST(BootSplash, FadesOnceTheStoreIsOpenAndTheMinimumHasPassedAndAtTheLatestAfter2500ms)
{
    const QList<SplashCase> cases{
        {"quick store", 100ms, false, 450ms},
        {"slow store", 1200ms, false, 1200ms},
        {"very slow store", 4000ms, false, 2500ms},
        {"store that fails", 100ms, true, 450ms},
        {"store waiting for the recovery prompt", std::nullopt, false, 2500ms},
    };
    for (const SplashCase &c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        const auto failure = c.fails ? std::make_exception_ptr(SecureStoreException(u"No keyring"_s)) : nullptr;
        ProviderContainer container(
            {noteRepositoryProvider.overrideWith(storeOpeningAfter(c.store.value_or(std::chrono::hours(1)), failure))});
        BootSplashController splash;
        splash.start(container);

        clock.advance(c.fadeAt - 1ms);
        EXPECT_TRUE(splash.isVisible());
        EXPECT_TRUE(splash.shown());
        clock.advance(1ms);
        EXPECT_FALSE(splash.isVisible()) << "the fade starts";
        EXPECT_TRUE(splash.shown());
        clock.advance(BootSplashController::kFade - 1ms);
        EXPECT_TRUE(splash.shown());
        clock.advance(1ms);
        EXPECT_FALSE(splash.shown()) << "gone after the fade";
    }
}

TEST(BootSplash, ALateStoreAfterTheSplashLeftChangesNothing)
{
    TestClock clock;
    ProviderContainer container({noteRepositoryProvider.overrideWith(storeOpeningAfter(5000ms))});
    {
        BootSplashController splash;
        splash.start(container);
        clock.advance(3000ms);
        EXPECT_FALSE(splash.shown());
    }
    // Timers and the store's answer find no splash: nothing may reach the destroyed controller.
    clock.advance(3000ms);
}

class BootSplashView : public ::testing::Test
{
protected:
    void SetUp() override { QGuiApplication::setQuitOnLastWindowClosed(false); }
    void TearDown() override { QGuiApplication::setQuitOnLastWindowClosed(true); }

    TestClock clock;
};

TEST_F(BootSplashView, ClicksReachNothingBelowButTheCaptionButtonsWork)
{
    QmlHarness ui(withLibraryLists({noteRepositoryProvider.overrideWith(storeOpeningAfter(100ms))}), QSize(1000, 700));
    ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
    QQuickItem *splash = ui.find(u"bootSplash"_s);
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(splash->isVisible());

    // A view below the splash that counts its clicks.
    QQmlComponent component(&ui.engine());
    component.setData("import QtQuick\nMouseArea { property int clicks: 0; onClicked: clicks++ }", QUrl());
    auto *below = qobject_cast<QQuickItem *>(component.create());
    ASSERT_NE(below, nullptr);
    below->setParentItem(ui.find(u"rootStack"_s));
    below->setSize(QSizeF(1000, 700));
    below->setZ(100);

    ui.click(u"bootSplashPicture"_s);
    QTest::mouseClick(ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    EXPECT_EQ(below->property("clicks").toInt(), 0);

    // During the fade too.
    clock.advance(460ms);
    ASSERT_TRUE(splash->isVisible());
    QTest::mouseClick(ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    EXPECT_EQ(below->property("clicks").toInt(), 0);

    // The caption bar lies above the splash.
    ASSERT_TRUE(ui.click(u"captionClose"_s));
    EXPECT_FALSE(ui.window()->isVisible());
    delete below;
}

TEST_F(BootSplashView, ALightThemeStillGetsTheDarkSplash)
{
    const auto light = [] { return std::make_shared<ThemeModeController>(ThemeMode::light); };
    QmlHarness ui({themeModeProvider.overrideWith(light)}, QSize(1000, 700));
    ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
    const QImage shot = ui.grab();
    // A corner away from the picture and the caption buttons: the dark background under faint grain.
    const QColor corner = shot.pixelColor(shot.width() / 8, shot.height() - 20);
    const QColor dark = OrvaneColors::dark().background;
    EXPECT_LT(std::abs(corner.red() - dark.red()) + std::abs(corner.green() - dark.green())
                  + std::abs(corner.blue() - dark.blue()),
              24)
        << corner.name().toStdString();
    EXPECT_EQ(ui.window()->color(), OrvaneColors::light().background) << "the app itself is light";
}

} // namespace
