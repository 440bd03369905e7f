/*
 * Tests a set of small widgets that have little in common but their size. Where a rule is a static
 * function (fade opacity, grain count, lift scale, blurred shadow) it is called directly with
 * numbers. The rest goes through the SmallControls fixture, which writes a QML snippet to a file,
 * loads it in a harness, and lets the test find items by object name, click them, change
 * properties and grab the picture. A test calls show first, since the harness does not exist
 * before that.
 */
#include "core/theme/orvane_colors.h"
#include "core/widgets/grain_texture.h"
#include "core/widgets/reorder_lift_decorator.h"
#include "core/widgets/scroll_fade.h"
#include "core/widgets/soft_shadow.h"
#include "support/qt_printers.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/qml_harness.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A view written into the test's folder and shown in a harness.
class SmallControls : public TempDirTest
{
protected:
    // Writes the snippet to View.qml and loads it in a new harness of the given size. A false
    // result means that the file could not be opened or the QML did not load, so callers assert on
    // it before they look for items.
    bool show(const QByteArray &qml, QSize size = QSize(600, 400))
    {
        const QString file = path(u"View.qml"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(qml);
        // Closing flushes the buffered text; without it the harness could read an incomplete file.
        out.close();
        ui = std::make_unique<QmlHarness>(std::vector<Override>{}, size);
        const bool loaded = ui->loadFile(QUrl::fromLocalFile(file));
        // The QML errors are added here because the caller's assertion would only say that show
        // was false.
        if (!loaded)
            ADD_FAILURE() << ui->errors().toStdString();
        return loaded;
    }

    // Reads from the snippet's root item, so counters that a test wants to check have to be
    // declared there.
    QVariant rootProperty(const char *name) const { return ui->root()->property(name); }

    // Null until show has run, and the owner of the items found through it: their pointers must
    // not be used after it is replaced.
    std::unique_ptr<QmlHarness> ui;
};

} // namespace

TEST_F(SmallControls, SegmentedReportsEveryTapEvenOnTheSelectedSegmentAndKeepsItsSelection)
{
    // The handler assigns a new array from concat instead of pushing to the old one, because a var
    // property does not notice changes inside its array.
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Rectangle {
    property var taps: []
    property int disabledTaps: 0
    color: OrvaneTheme.colors.background
    OrvaneSegmented {
        objectName: "segmented"
        x: 40; y: 40
        labels: ["Outline", "Prose"]
        icons: ["bulletList", "paragraph"]
        selected: 1
        onChanged: (index) => parent.taps = parent.taps.concat([index])
        onDisabledTap: parent.disabledTaps++
    }
}
)"));
    QQuickItem *segmented = ui->find(u"segmented"_s);
    ASSERT_NE(segmented, nullptr);
    // Segment 1 is the one already selected, so the first tap changes nothing and yet has to be
    // reported.
    ui->click(u"segment1"_s);
    ui->click(u"segment0"_s);
    EXPECT_EQ(rootProperty("taps").toList(), (QVariantList{1, 0})) << "the selected segment's tap is reported too";
    EXPECT_EQ(segmented->property("selected").toInt(), 1) << "the owner moves the selection, not the control";
    EXPECT_EQ(segmented->opacity(), 1.0);

    segmented->setProperty("interactive", false);
    // Lets the changed property take effect in the view before the opacity is read and the next
    // click is sent.
    ui->settle();
    EXPECT_EQ(segmented->opacity(), 0.5);
    ui->click(u"segment0"_s);
    // Still the two taps from before; the third one went to the disabled counter instead.
    EXPECT_EQ(rootProperty("taps").toList().size(), 2) << "a disabled control chooses nothing";
    EXPECT_EQ(rootProperty("disabledTaps").toInt(), 1) << "and says it was tapped";
}

TEST_F(SmallControls, SegmentedSizesFollowTheTrackAndSegmentInsets)
{
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Item {
    OrvaneSegmented { objectName: "plain"; labels: ["A", "B", "C"] }
    OrvaneSegmented { objectName: "iconsOnly"; y: 100; labels: ["Outline", "Prose"]; icons: ["bulletList", "paragraph"]; showLabels: false }
}
)"));
    QQuickItem *segment = ui->find(u"segment0"_s);
    ASSERT_NE(segment, nullptr);
    QQuickItem *iconsOnly = ui->find(u"iconsOnly"_s);
    // Icons alone: each segment is the 18-pixel icon in 18 by 8 of inner space, in a track of 4.
    EXPECT_EQ(iconsOnly->height(), 18 + 16 + 8);
    // The inner space and the track's inset count on both sides: each segment is 18 + 2 * 18 = 54
    // wide, so two of them and 8 of track make 116. The height is 18 + 2 * 8 + 8 = 42.
    EXPECT_EQ(iconsOnly->width(), 2 * (18 + 36) + 8);
}

TEST(SmallControlsFade, OpacityIsTheOffsetOverTheHeightWithinZeroAndOne)
{
    // With a height of 28, an offset of 7 gives 0.25 and 14 gives 0.5. An offset of 100 is held at
    // 1, and -20, as when a list is pulled past its top, at 0.
    const struct {
        qreal offset;
        qreal opacity;
    } cases[] = {{0, 0}, {14, 0.5}, {28, 1}, {100, 1}, {-20, 0}, {7, 0.25}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ScrollFade::opacityFor(c.offset, 28), c.opacity) << c.offset;
    // A height of zero has to be caught before the division.
    EXPECT_EQ(ScrollFade::opacityFor(10, 0), 0);

    ScrollFade fade;
    QSignalSpy changed(&fade, &ScrollFade::opacityChanged);
    fade.setOffset(40);
    // Both offsets are past the full height, so the opacity stays at 1 and the second call must be
    // silent.
    fade.setOffset(60);
    EXPECT_EQ(changed.count(), 1) << "announced only when the value changes";
    EXPECT_EQ(fade.opacity(), 1);
}

TEST_F(SmallControls, TopScrollFadeFollowsVerticalScrollingOnly)
{
    // The content is larger than the view in both directions, so that each axis can be scrolled by
    // itself.
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Rectangle {
    color: OrvaneTheme.colors.background
    TopScrollFade {
        objectName: "fade"
        anchors.fill: parent
        flickable: list
        Flickable {
            id: list
            objectName: "list"
            anchors.fill: parent
            contentWidth: 2000
            contentHeight: 2000
            Rectangle { width: 2000; height: 2000; color: OrvaneTheme.colors.ink }
        }
    }
}
)"));
    QQuickItem *fade = ui->find(u"fade"_s);
    QQuickItem *list = ui->find(u"list"_s);
    QQuickItem *band = ui->find(u"topScrollFadeBand"_s);
    ASSERT_TRUE(fade && list && band);
    EXPECT_FALSE(band->isVisible()) << "absent at the top";
    EXPECT_EQ(band->height(), 28);

    // The horizontal move comes first, while contentY is still 0, so any opacity seen here could
    // only come from contentX.
    list->setProperty("contentX", 300);
    ui->settle();
    EXPECT_EQ(fade->property("fadeOpacity").toReal(), 0) << "horizontal scrolling does not count";
    list->setProperty("contentY", 14);
    ui->settle();
    EXPECT_EQ(fade->property("fadeOpacity").toReal(), 0.5);
    EXPECT_TRUE(band->isVisible());
    list->setProperty("contentX", 0);
    ui->settle();
    EXPECT_EQ(fade->property("fadeOpacity").toReal(), 0.5);
    list->setProperty("contentY", 28);
    ui->settle();
    EXPECT_EQ(fade->property("fadeOpacity").toReal(), 1);

    // The band draws the page's colour at its top and lets the list show at its bottom.
    const QImage image = ui->grab();
    const QColor top = image.pixelColor(300, 0);
    const QColor background = OrvaneColors::dark().background;
    EXPECT_NEAR(top.red(), background.red(), 6);
    EXPECT_NEAR(image.pixelColor(300, 40).red(), OrvaneColors::dark().ink.red(), 3);
}

TEST(SmallControlsGrain, CountIsTheAreaOverSixteenUpToSixtyThousand)
{
    // 1280 * 720 / 16 is 57600, below the limit; 1920 * 1080 / 16 would be 129600 and is held at
    // 60000. 10 * 10.5 / 16 is 6.56, which becomes 6. Empty and negative areas give no grains.
    EXPECT_EQ(GrainTexture::grainCount(QSizeF(1280, 720)), 57600);
    EXPECT_EQ(GrainTexture::grainCount(QSizeF(1920, 1080)), 60000);
    EXPECT_EQ(GrainTexture::grainCount(QSizeF(10, 10.5)), 6) << "cut to a whole number";
    EXPECT_EQ(GrainTexture::grainCount(QSizeF(0, 0)), 0);
    EXPECT_EQ(GrainTexture::grainCount(QSizeF(500, 0)), 0);
    EXPECT_EQ(GrainTexture::grainCount(QSizeF(-4, 100)), 0);

    const QList<QPointF> points = GrainTexture::grainPoints(QSizeF(300, 200));
    // 300 * 200 / 16 = 3750, so the list has as many points as grainCount promises.
    ASSERT_EQ(points.size(), 3750);
    EXPECT_EQ(points, GrainTexture::grainPoints(QSizeF(300, 200))) << "the same grain at every paint";
    for (const QPointF &p : points) {
        // Assertions, not expectations, so that a broken generator stops at the first bad point
        // instead of reporting thousands.
        ASSERT_GE(p.x(), 0);
        ASSERT_LT(p.x(), 300);
        ASSERT_GE(p.y(), 0);
        ASSERT_LT(p.y(), 200);
    }
}

TEST_F(SmallControls, GrainIsPaintedOnceAndAgainOnlyForANewInkOrSize)
{
    // The first overlay is set to full opacity so that its dots can be counted in the picture; the
    // second keeps its default, which is read below, and also covers a parent without any area.
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Rectangle {
    color: "white"
    Item {
        objectName: "page"
        width: 200; height: 100
        GrainOverlay { opacity: 1 }
    }
    Item {
        objectName: "empty"
        width: 0; height: 0
        GrainOverlay { objectName: "emptyGrain" }
    }
}
)"));
    auto *grain = ui->findObject<GrainTexture>(u"grainOverlay"_s);
    ASSERT_NE(grain, nullptr);
    EXPECT_EQ(grain->size(), QSizeF(200, 100)) << "it covers its parent";
    EXPECT_DOUBLE_EQ(ui->findObject<GrainTexture>(u"emptyGrain"_s)->opacity(), 0.035);
    // The number of paints needed for the first frame is left open; the later checks count from
    // this value.
    const int painted = grain->paintCount();
    EXPECT_GE(painted, 1);

    // Dots in ink: about one pixel in sixteen is touched.
    QImage image = ui->grab();
    int touched = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x)
            touched += image.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
    }
    // 20000 pixels give 1250 grains. The bounds of 625 and 10000 are wide because dots can overlap
    // or spread over neighbouring pixels.
    EXPECT_GT(touched, 200 * 100 / 16 / 2);
    EXPECT_LT(touched, 200 * 100 / 2);
    // Column 300 is 100 to the right of the page, whose width is 200, but still inside the white
    // root.
    for (int y = 0; y < 100; y += 7)
        EXPECT_EQ(image.pixelColor(300, y), QColor(Qt::white)) << "nothing outside its parent";

    ui->window()->update();
    ui->grab();
    // Setting an equal colour must be recognised as no change, or each new binding value would
    // cost a full repaint.
    grain->setColor(grain->color());
    ui->grab();
    EXPECT_EQ(grain->paintCount(), painted) << "a new frame or the same ink repaints nothing";
    grain->setColor(QColor(Qt::red));
    ui->grab();
    EXPECT_EQ(grain->paintCount(), painted + 1);
    // Only the parent is resized; the overlay follows it, and its new size calls for a new set of
    // grains.
    ui->find(u"page"_s)->setWidth(300);
    ui->grab();
    EXPECT_EQ(grain->paintCount(), painted + 2);
}

TEST(SmallControlsLift, LiftedRowIsThreePercentBiggerOnAnEaseInOut)
{
    EXPECT_DOUBLE_EQ(ReorderLiftDecorator::scaleFor(0), 1.0);
    EXPECT_NEAR(ReorderLiftDecorator::scaleFor(1), 1.03, 1e-9);
    EXPECT_NEAR(ReorderLiftDecorator::scaleFor(0.5), 1.015, 1e-4) << "half way on a symmetric ease";
    // A linear lift would give 1.006 at 0.2 and 1.024 at 0.8; the eased curve has to be below the
    // first and above the second.
    EXPECT_LT(ReorderLiftDecorator::scaleFor(0.2), 1 + 0.03 * 0.2) << "slow at the start";
    EXPECT_GT(ReorderLiftDecorator::scaleFor(0.8), 1 + 0.03 * 0.8) << "slow at the end";

    // The object has to give the same scale as the static function, and return to exactly 1 when
    // the row is put down.
    ReorderLiftDecorator decorator;
    decorator.setLift(1);
    EXPECT_NEAR(decorator.scale(), 1.03, 1e-9);
    decorator.setLift(0);
    EXPECT_DOUBLE_EQ(decorator.scale(), 1.0);
}

TEST_F(SmallControls, SearchFieldAndPlaceholderViews)
{
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Rectangle {
    property int searches: 0
    color: OrvaneTheme.colors.background
    OrvaneSearchField { objectName: "search"; width: 400; placeholder: "Search all notes"; onTap: parent.searches++ }
    ErrorView { objectName: "error"; y: 80; width: 300; height: 120; error: "disk full" }
    ErrorView { objectName: "bare"; x: 300; y: 80; width: 300; height: 120 }
    EmptyView { objectName: "empty"; y: 200; width: 300; height: 120; message: "No notes yet." }
    LoadingView { objectName: "loading"; x: 300; y: 200; width: 300; height: 120 }
}
)"));
    QQuickItem *search = ui->find(u"search"_s);
    ASSERT_NE(search, nullptr);
    // The parts add up to 55.
    EXPECT_EQ(search->height(), 8 + 11 + 17 + 11 + 6 + 2) << "outer 8 and 6, inner 11, the 17-pixel icon, the border";
    ui->click(search);
    EXPECT_EQ(rootProperty("searches").toInt(), 1);

    // Searches below the named view, because both error views contain a child called
    // errorViewText. The view and the child must exist, as the result is used unchecked.
    auto text = [&](const QString &view, const QString &child) {
        return ui->find(view)->findChild<QQuickItem *>(child)->property("text").toString();
    };
    EXPECT_EQ(text(u"error"_s, u"errorViewText"_s), u"Something went wrong.\ndisk full"_s);
    EXPECT_EQ(text(u"bare"_s, u"errorViewText"_s), u"Something went wrong."_s);
    EXPECT_EQ(text(u"empty"_s, u"emptyViewText"_s), u"No notes yet."_s);
    QQuickItem *ring = ui->find(u"loading"_s)->findChild<QQuickItem *>(u"loadingRing"_s);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->size(), QSizeF(24, 24));
    // The ring's own centre is (12, 12), and the middle of a view of 300 by 120 is (150, 60).
    EXPECT_EQ(ring->mapToItem(ui->find(u"loading"_s), QPointF(12, 12)), QPointF(150, 60)) << "centred";
}

TEST(SmallControlsShadow, ShadowIsTheShapeBlurredAroundItsEdges)
{
    const QImage mask = SoftShadow::blurredShape(QSizeF(100, 60), 14, 16);
    const int margin = SoftShadow::marginFor(16);
    // The blur needs room on all four sides, so the shape itself starts at (margin, margin) in the
    // mask; the samples below are placed from there.
    ASSERT_EQ(mask.size(), QSize(100 + 2 * margin, 60 + 2 * margin));
    const auto alpha = [&](int x, int y) { return qAlpha(mask.pixel(x, y)); };
    EXPECT_GT(alpha(margin + 50, margin + 30), 240) << "solid under the middle of the card";
    EXPECT_LT(alpha(1, 1), 3) << "clear at the far corner";
    // Sampled half way down the left side, away from the corners. A blur across a straight edge
    // leaves about half of 255 there.
    const int edge = alpha(margin, margin + 30);
    EXPECT_GT(edge, 90);
    EXPECT_LT(edge, 165) << "about half at the card's edge";
    // Column i is mirrored by width - 1 - i, so margin - 10 pairs with width - margin + 9.
    EXPECT_EQ(alpha(margin - 10, margin + 30), alpha(mask.width() - margin + 9, margin + 30)) << "symmetric";
    EXPECT_TRUE(SoftShadow::blurredShape(QSizeF(0, 10), 4, 8).isNull());
}
