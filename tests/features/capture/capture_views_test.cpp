/*
 * Loads QML scenes and checks what reaches the screen: text that fades in, a live transcript that
 * scrolls with its end, progress captions and the listening orb. Items are found by object name
 * and their C++ state is read directly; grabbed images are examined where only the drawing can
 * give the answer. Two kinds of time are at work: reveals move when a test advances its clock,
 * while scroll animations run by themselves and have to be waited for.
 */
#include "features/capture/flowing_text.h"
#include "features/capture/follow_state.h"
#include "features/capture/orb_view.h"
#include "features/capture/transcript_view_state.h"
#include "support/fixtures.h"
#include "support/ui/qml_harness.h"
#include "support/ui/test_clock.h"
#include "support/ui/ui_scene.h"

#include <QImage>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Dark pixels inside `rect` of `image`: the ink of the text drawn there.
int inkIn(const QImage &image, const QRect &rect)
{
    int ink = 0;
    // QRect's bottom and right are the last pixels inside it, hence <=: a rect at y 52 with height
    // 26 ends at row 77. It has to lie within the image, since pixel() needs valid coordinates.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Grey runs from 0 for black to 255 for white, so faint strokes early in a fade can
            // stay above the limit and not count yet.
            if (qGray(image.pixel(x, y)) < 160)
                ++ink;
        }
    }
    return ink;
}

// The item named `name` under `item` in the visual tree (delegates are not QObject children).
QQuickItem *findUnder(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    // The search goes depth first and tests a child before its descendants. The first match wins,
    // and `item` itself is not tested.
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findUnder(child, name))
            return found;
    }
    return nullptr;
}

double contentY(QQuickItem *flick)
{
    return QQmlProperty::read(flick, u"contentY"_s).toDouble();
}

QString text(QQuickItem *item)
{
    // A missing item reads as an empty string, so a wrong name fails the text comparison instead
    // of reading through null.
    return item ? QQmlProperty::read(item, u"text"_s).toString() : QString();
}

} // namespace

TEST(FlowingTextItem, GrowthFadesInWithoutMovingTheLines)
{
    TestClock clock;
    QmlHarness ui({}, QSize(340, 200));
    const QUrl fixture = QUrl::fromLocalFile(fixturePath(u"ui/FlowingTextFixture.qml"_s));
    ASSERT_TRUE(ui.loadFile(fixture, {{u"text"_s, u"Hello"_s}})) << ui.errors().toStdString();
    auto *flowing = qobject_cast<FlowingText *>(ui.find(u"flowing"_s));
    ASSERT_NE(flowing, nullptr);
    EXPECT_EQ(flowing->lineCount(), 1);

    // 44 new characters: the second line is laid out at once, though nothing of it shows yet.
    ui.root()->setProperty("text", u"Hello there, these words wrap onto a new line"_s);
    clock.settle();
    ASSERT_EQ(flowing->lineCount(), 2);
    const qreal height = flowing->height();
    EXPECT_EQ(height, 60);
    // The two areas probed start 30 px apart, at y 22 and 52, which is one line of the 60 px
    // height.
    const QRect secondLine(20, 52, 300, 26);
    QImage image = ui.grab();
    EXPECT_EQ(inkIn(image, secondLine), 0) << "characters not started are invisible";
    EXPECT_GT(inkIn(image, QRect(20, 22, 60, 26)), 0) << "the old text stays drawn";

    // The fade has to be caught midway, with some ink but not all of it. After 2000 ms more, 3300
    // in total, the reveal is over and the same area must hold more ink.
    clock.advance(1300ms);
    image = ui.grab();
    const int partly = inkIn(image, secondLine);
    EXPECT_GT(partly, 0) << "the second line has begun to appear";
    EXPECT_TRUE(flowing->revealing());

    clock.advance(2000ms);
    EXPECT_FALSE(flowing->revealing());
    image = ui.grab();
    EXPECT_GT(inkIn(image, secondLine), partly) << "and is drawn fully in the end";
    EXPECT_EQ(flowing->height(), height) << "nothing reflowed on the way";
    EXPECT_EQ(flowing->lineCount(), 2);
}

TEST(FlowingTextItem, LiveTranscriptShowsLatestWhenScrolledUpAndReturnsToTheEnd)
{
    UiScene scene;
    ASSERT_TRUE(scene.open({.fixture = u"capture-live"_s, .size = QSize(900, 800)})) << scene.error().toStdString();
    QmlHarness &ui = scene.harness();
    auto *state = qobject_cast<TranscriptViewState *>(ui.root()->property("viewState").value<QObject *>());
    ASSERT_NE(state, nullptr);
    QQuickItem *pill = ui.find(u"latestPill"_s);
    QQuickItem *flick = ui.find(u"transcriptFlick"_s);
    ASSERT_TRUE(pill && flick);
    EXPECT_FALSE(state->liveFollow()->following()) << "the fixture scrolled up in a long transcript";
    EXPECT_TRUE(pill->isVisible());

    ui.click(u"latestPillArea"_s);
    EXPECT_TRUE(state->liveFollow()->following());
    EXPECT_FALSE(pill->isVisible());
    // The greatest offset is the content's height less the part that is visible.
    const double end = QQmlProperty::read(flick, u"contentHeight"_s).toDouble() - flick->height();
    // The 320 ms scroll runs on the animation clock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(contentY(flick) - end) < 1.0; }, 5000)) << contentY(flick);

    // New words while following scroll on to the new end.
    auto *live = qobject_cast<FlowingText *>(ui.find(u"liveText"_s));
    ASSERT_NE(live, nullptr);
    const int lines = live->lineCount();
    const QString more = u" And two last sentences, long enough to need a line or two of their own at the end."
                         u" They arrive while the view follows, so it scrolls to them."_s;
    // Only the text is changed here and no scroll is asked for, so reaching the new end is the
    // view's own doing.
    ui.root()->setProperty("transcript", ui.root()->property("transcript").toString() + more);
    scene.clock().advance(100ms);
    EXPECT_GT(live->lineCount(), lines);
    const double newEnd = QQmlProperty::read(flick, u"contentHeight"_s).toDouble() - flick->height();
    EXPECT_GT(newEnd, end);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(contentY(flick) - newEnd) < 1.0; }, 5000)) << contentY(flick);
    EXPECT_TRUE(state->liveFollow()->following());
}

TEST(CaptureProgressViews, ShowTheirTextsAndASegmentStillRevealing)
{
    UiScene scene;
    ASSERT_TRUE(scene.open({.fixture = u"capture-progress"_s, .size = QSize(900, 800)}))
        << scene.error().toStdString();
    QmlHarness &ui = scene.harness();
    // Views repeat child names such as estimateCaption and progressSubline, so a child is looked
    // up below its own view and not in the whole scene.
    auto within = [&](const QString &view, const QString &child) { return findUnder(ui.find(view), child); };
    EXPECT_EQ(text(within(u"estimateView"_s, u"estimateCaption"_s)), u"~14s remaining"_s);
    EXPECT_EQ(text(within(u"sweepView"_s, u"estimateHeading"_s)), u"Preparing audio…"_s);
    EXPECT_EQ(text(within(u"sweepView"_s, u"estimateCaption"_s)), u"This can take a moment…"_s);
    EXPECT_TRUE(within(u"sweepView"_s, u"sweepBar"_s)->isVisible());
    // The percentage agrees with the line below it: 3.2 of 10.4 is 30.8 %, rounded to 31.
    EXPECT_EQ(text(within(u"uploadView"_s, u"progressHeading"_s)), u"Uploading audio · 31%"_s);
    EXPECT_EQ(text(within(u"uploadView"_s, u"progressSubline"_s)), u"3.2 MB of 10.4 MB"_s);
    EXPECT_EQ(text(within(u"uploadPreparingView"_s, u"progressHeading"_s)), u"Uploading audio…"_s);
    EXPECT_EQ(text(within(u"uploadPreparingView"_s, u"progressSubline"_s)), u"Preparing upload…"_s);
    EXPECT_EQ(text(within(u"encodeView"_s, u"progressSubline"_s)), u"04:09 recorded"_s);
    EXPECT_EQ(text(within(u"streamView"_s, u"segmentCaption"_s)), u"Completed 3 of 8 segments…"_s);

    // The third segment arrived 46 s after the first two: it reveals over 12 s at 28 ms a
    // character, so 900 ms later it is still appearing.
    auto *newest = qobject_cast<FlowingText *>(within(u"streamView"_s, u"streamNewest"_s));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->paceMs(), 12000);
    EXPECT_TRUE(newest->revealing());
    // The pace is the time for the whole reveal, so advancing by all of it must finish whatever
    // was left.
    scene.clock().advance(12000ms);
    EXPECT_FALSE(newest->revealing());
}

TEST(OrbView, ListeningOrbReachesPastItsBox)
{
    UiScene scene;
    ASSERT_TRUE(scene.open({.fixture = u"capture-live"_s, .size = QSize(900, 800), .theme = ThemeMode::light}))
        << scene.error().toStdString();
    QmlHarness &ui = scene.harness();
    auto *orb = qobject_cast<OrbView *>(ui.find(u"orb"_s));
    ASSERT_NE(orb, nullptr);
    EXPECT_DOUBLE_EQ(orb->width(), 197.71875);
    ASSERT_NE(orb->model(), nullptr);
    // The clock has not been advanced, so the orb starts out in this state and does not blend into
    // it.
    EXPECT_EQ(orb->model()->frame().mix, 1.0) << "created listening";
    EXPECT_EQ(orb->levels().count(), 90) << "the levels came through QML unchanged";
    EXPECT_GT(orb->model()->frame().level, 0.0);

    const QImage image = ui.grab();
    const QPointF centre = orb->mapToScene(QPointF(orb->width() / 2, orb->height() / 2));
    // A pixel near the corner supplies the background, so no theme colour is written into the
    // test.
    const QColor background = image.pixelColor(5, 5);
    EXPECT_NE(image.pixelColor(centre.toPoint()), background) << "the core";
    // The outer ring lies beyond the box's edge, and it is drawn there.
    const OrbGeometry g = orbGeometry(orb->model()->frame(), 111);
    // Half the width is about 98.9 px. A smaller ring would lie inside the box, and the probe
    // below would prove nothing.
    ASSERT_GT(g.rings[2].radius, orb->width() / 2);
    bool ringSeen = false;
    // Five rows around the top of the ring are tried, because int() cuts off fractions and a
    // single row could miss a thin stroke. One differing pixel is enough.
    for (int dy = -2; dy <= 2; ++dy) {
        const QPoint p(int(centre.x()), int(centre.y() - g.rings[2].radius) + dy);
        ringSeen = ringSeen || image.pixelColor(p) != background;
    }
    EXPECT_TRUE(ringSeen);
}
