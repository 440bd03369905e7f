// The caption bar of the frameless window: the double click, the middle button's glyph, the drag
// area that lets clicks through, and the buttons above the splash.

#include "app/boot_splash_controller.h"
#include "core/data/note_repository_provider.h"
#include "frame_support.h"
#include "support/sync_wait.h"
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

class WindowChrome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
        // The store is open: the splash has gone.
        clock.advance(BootSplashController::kMinimum + BootSplashController::kFade);
        ASSERT_FALSE(ui.find(u"bootSplash"_s)->isVisible());
    }
    void TearDown() override { QGuiApplication::setQuitOnLastWindowClosed(true); }

    QString middleGlyph() const { return ui.find(u"captionMaximize"_s)->property("glyph").toString(); }
    bool maximized() const { return ui.window()->windowStates() & Qt::WindowMaximized; }

    TestClock clock;
    QmlHarness ui{withLibraryLists({noteRepositoryProvider.overrideWith(storeOpeningAfter(10ms))}), QSize(1000, 700)};
};

TEST_F(WindowChrome, TheStripIs40PixelsHighAcrossTheTop)
{
    QQuickItem *strip = ui.find(u"captionStrip"_s);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->height(), 40);
    EXPECT_EQ(strip->width(), 1000);
    EXPECT_EQ(strip->mapToScene(QPointF(0, 0)), QPointF(0, 0));
    QQuickItem *close = ui.find(u"captionClose"_s);
    EXPECT_EQ(close->mapToScene(QPointF(close->width(), 0)).x(), 1000) << "the close button ends the strip";
}

TEST_F(WindowChrome, ADoubleClickTogglesMaximiseAndTheGlyphFollowsTheSystemToo)
{
    EXPECT_EQ(middleGlyph(), u"maximize"_s);
    QTest::mouseDClick(ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    ASSERT_TRUE(waitUntil([&] { return maximized(); }));
    ASSERT_TRUE(waitUntil([&] { return middleGlyph() == u"restore"_s; }));

    QTest::mouseDClick(ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    ASSERT_TRUE(waitUntil([&] { return !maximized(); }));
    ASSERT_TRUE(waitUntil([&] { return middleGlyph() == u"maximize"_s; }));

    // Maximised and restored by the system, not by the bar.
    ui.window()->showMaximized();
    EXPECT_TRUE(waitUntil([&] { return middleGlyph() == u"restore"_s; }));
    ui.window()->showNormal();
    EXPECT_TRUE(waitUntil([&] { return middleGlyph() == u"maximize"_s; }));

    // The middle button does the same as the double click.
    ASSERT_TRUE(ui.click(u"captionMaximize"_s));
    EXPECT_TRUE(waitUntil([&] { return maximized() && middleGlyph() == u"restore"_s; }));
}

TEST_F(WindowChrome, AClickInTheDragAreaReachesTheViewBelow)
{
    // The top of the page under the strip, as a page header or the rail would have it.
    QQmlComponent component(&ui.engine());
    component.setData(
        "import QtQuick\nMouseArea { width: 400; height: 40; property int clicks: 0; onClicked: clicks++ }", QUrl());
    auto *header = qobject_cast<QQuickItem *>(component.create());
    ASSERT_NE(header, nullptr);
    QQuickItem *stack = ui.find(u"rootStack"_s);
    header->setParentItem(stack->property("currentItem").value<QQuickItem *>());

    QTest::mouseClick(ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_EQ(header->property("clicks").toInt(), 1);
    EXPECT_FALSE(maximized());
    delete header;
}

TEST_F(WindowChrome, MinimiseAndCloseReachTheWindow)
{
    ASSERT_TRUE(ui.click(u"captionMinimize"_s));
    EXPECT_TRUE(waitUntil([&] { return ui.window()->windowStates() & Qt::WindowMinimized; }));
    ui.window()->showNormal();
    ASSERT_TRUE(waitUntil([&] { return !(ui.window()->windowStates() & Qt::WindowMinimized); }));
    ASSERT_TRUE(ui.click(u"captionClose"_s));
    EXPECT_FALSE(ui.window()->isVisible());
}

} // namespace
