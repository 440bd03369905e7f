// The note card and the reorder bar as views: which gestures a card answers, how its texts lay
// out, the pin mark and the selected fill, the trailing drag handle, and the bar's three actions.

#include "support/temp_dir_fixture.h"
#include "support/ui/qml_harness.h"

#include <QFile>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A page with one card (or bar) whose signals are counted on the root.
class NoteCardView : public TempDirTest
{
protected:
    // The press-and-hold interval belongs to the whole application, so the old value is kept for
    // TearDown. At 150 ms a hold is recognised well within the 400 ms that longPress waits.
    void SetUp() override
    {
        TempDirTest::SetUp();
        m_holdInterval = QGuiApplication::styleHints()->mousePressAndHoldInterval();
        QGuiApplication::styleHints()->setMousePressAndHoldInterval(150);
    }
    void TearDown() override
    {
        // The window goes first, while the interval it ran with and the folder holding its
        // View.qml are still in place.
        ui.reset();
        QGuiApplication::styleHints()->setMousePressAndHoldInterval(m_holdInterval);
        TempDirTest::TearDown();
    }

    // Writes `qml` to View.qml in the temporary folder and loads it in a new harness of the given
    // size. Returns false when the file cannot be opened or the page does not load; QML errors are
    // also added to the test's failures. Call it under ASSERT_TRUE, because the other helpers
    // dereference `ui`.
    bool show(const QByteArray &qml, QSize size = QSize(480, 400))
    {
        const QString file = path(u"View.qml"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(qml);
        // Closing flushes the buffered text, which the engine then reads through the file's URL.
        out.close();
        ui = std::make_unique<QmlHarness>(std::vector<Override>{}, size);
        const bool loaded = ui->loadFile(QUrl::fromLocalFile(file));
        if (!loaded)
            ADD_FAILURE() << ui->errors().toStdString();
        return loaded;
    }

    /// A card with every gesture counted; `enabled` turns all three actions on or off.
    bool showCard(bool enabled)
    {
        // The flag is pasted into the QML source as a literal, so it is fixed for the life of the
        // page.
        const QByteArray flag = enabled ? "true" : "false";
        return show(R"(
import QtQuick
import Orvane
Rectangle {
    property int taps: 0
    property int longPresses: 0
    property var secondary: []
    color: OrvaneTheme.colors.background
    NoteCard {
        objectName: "card"
        y: 40
        width: 480
        title: "A morning on the north shore"
        preview: "The reeds have come back."
        meta: "3h"
        tapEnabled: )" + flag + R"(
        longPressEnabled: )" + flag + R"(
        secondaryTapEnabled: )" + flag + R"(
        onTapped: parent.taps++
        onLongPressed: parent.longPresses++
        onSecondaryTapped: (position) => parent.secondary = parent.secondary.concat([position])
    }
}
)");
    }

    // The item's middle in scene coordinates, rounded to whole pixels for QTest. An unknown name
    // gives the point (0, 0).
    QPoint centreOf(const QString &name) const
    {
        QQuickItem *item = ui->find(name);
        return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
    }
    void rightClick(QPoint at)
    {
        QTest::mouseClick(ui->window(), Qt::RightButton, Qt::NoModifier, at);
        ui->settle();
    }
    void longPress(QPoint at)
    {
        QTest::mousePress(ui->window(), Qt::LeftButton, Qt::NoModifier, at);
        // qWait keeps the event loop running, so the hold timer can fire before the release. The
        // wait must stay longer than the interval set in SetUp.
        QTest::qWait(400);
        QTest::mouseRelease(ui->window(), Qt::LeftButton, Qt::NoModifier, at);
        ui->settle();
    }
    // A name the root does not declare gives an invalid QVariant, which reads as 0 or as an empty
    // list, so the spelling must match the page.
    QVariant rootProperty(const char *name) const { return ui->root()->property(name); }

    // Null until show() has run; each later show() replaces the harness and its items.
    std::unique_ptr<QmlHarness> ui;

private:
    int m_holdInterval = 0;
};

} // namespace

// The page connects all three handlers either way, so counts that stay at zero show that the
// enabled flags hold the gestures back.
TEST_F(NoteCardView, ACardWithoutActionsIgnoresTapLongPressAndRightClick)
{
    ASSERT_TRUE(showCard(false));
    const QPoint at = centreOf(u"card"_s);
    ui->click(u"card"_s);
    longPress(at);
    rightClick(at);
    EXPECT_EQ(rootProperty("taps").toInt(), 0);
    EXPECT_EQ(rootProperty("longPresses").toInt(), 0);
    EXPECT_TRUE(rootProperty("secondary").toList().isEmpty());
}

TEST_F(NoteCardView, EachEnabledGestureRunsItsOwnActionOnly)
{
    ASSERT_TRUE(showCard(true));
    // Off the centre on purpose, so that the position reported for the right click must be that of
    // the pointer and not the middle of the card.
    const QPoint at = centreOf(u"card"_s) + QPoint(30, 5);
    QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier, at);
    ui->settle();
    EXPECT_EQ(rootProperty("taps").toInt(), 1);

    longPress(at);
    EXPECT_EQ(rootProperty("longPresses").toInt(), 1);
    EXPECT_EQ(rootProperty("taps").toInt(), 1) << "a long press is not also a tap";

    rightClick(at);
    const QVariantList secondary = rootProperty("secondary").toList();
    // An assertion that stops the test, as at(0) below needs an entry.
    ASSERT_EQ(secondary.size(), 1);
    // The card lies at y 40 in the page, so a position in the card's own coordinates would come
    // out 40 too small in y.
    EXPECT_EQ(secondary.at(0).toPointF(), QPointF(at)) << "the pointer in window coordinates";
    EXPECT_EQ(rootProperty("taps").toInt(), 1);
}

TEST_F(NoteCardView, HoldingACardWithoutALongPressActionIsATap)
{
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Item {
    property int taps: 0
    NoteCard { objectName: "card"; width: 400; title: "Walk"; tapEnabled: true; onTapped: parent.taps++ }
}
)"));
    // The button is held past the hold interval, yet with only tapEnabled set the release still
    // counts as one tap.
    longPress(centreOf(u"card"_s));
    EXPECT_EQ(rootProperty("taps").toInt(), 1);
}

TEST_F(NoteCardView, ALongTitleWrapsWhileTheLongPreviewStaysOnOneElidedLine)
{
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Item {
    NoteCard {
        objectName: "card"
        width: 360
        title: "Notes from the long walk along the north shore of the lake, past the rebuilt path and the reeds"
        preview: "The walk along the north shore took most of the morning. The reeds have come back where the path was rebuilt last year, and the water was so still that the far bank showed twice."
        meta: "Mon"
    }
}
)"));
    QQuickItem *title = ui->find(u"noteCardTitle"_s);
    QQuickItem *preview = ui->find(u"noteCardPreview"_s);
    QQuickItem *meta = ui->find(u"noteCardMeta"_s);
    // The lookups are checked together before any of the pointers is used.
    ASSERT_TRUE(title && preview && meta);
    EXPECT_GT(title->property("lineCount").toInt(), 1);
    EXPECT_EQ(preview->property("lineCount").toInt(), 1);
    // One line alone could also mean a short text; `truncated` shows that the rest was cut off.
    EXPECT_TRUE(preview->property("truncated").toBool());
    // The texts keep clear of the meta label's 44 px at the right.
    const QRectF column = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
    EXPECT_EQ(column.left(), 24);
    // The limit is 360 - 24 - 44 = 292: the card's width less the right margin and the label.
    EXPECT_LE(column.right(), 360 - 24 - 44);
    const QRectF label = meta->mapRectToScene(QRectF(0, 0, meta->width(), meta->height()));
    // The label ends at 336, leaving the same margin of 24 as the texts have on the left.
    EXPECT_DOUBLE_EQ(label.right(), 360 - 24);
}

TEST_F(NoteCardView, PinMarkSitsLeftOfTheMetaAndASelectedCardSitsOnTheSoftFill)
{
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Item {
    NoteCard { objectName: "card"; width: 400; title: "Walk"; preview: "Reeds"; meta: "3h"; pinned: true }
}
)"));
    QQuickItem *card = ui->find(u"card"_s);
    QQuickItem *pin = ui->find(u"noteCardPin"_s);
    QQuickItem *meta = ui->find(u"noteCardMeta"_s);
    QQuickItem *fill = ui->find(u"noteCardFill"_s);
    ASSERT_TRUE(card && pin && meta && fill);
    EXPECT_TRUE(pin->isVisible());
    // Compares the pin's right edge with the label's left edge, so the two may not even touch.
    EXPECT_LT(pin->mapToScene(QPointF(pin->width(), 0)).x(), meta->mapToScene(QPointF(0, 0)).x());
    EXPECT_EQ(fill->property("radius").toReal(), 0);
    // Taken before the card is selected, as the base for the height check below.
    const qreal restingHeight = card->height();

    // Both properties change on the live card, so the same items are compared before and after.
    card->setProperty("pinned", false);
    card->setProperty("selected", true);
    ui->settle();
    EXPECT_FALSE(pin->isVisible());
    EXPECT_EQ(fill->property("radius").toReal(), 14);
    EXPECT_EQ(fill->x(), 12);
    // With 12 free on each side the fill is 376 wide and runs from x 12 to x 388.
    EXPECT_EQ(fill->width(), 400 - 24);
    EXPECT_EQ(fill->y(), 2);
    EXPECT_EQ(card->height(), restingHeight + 4) << "2 above and below the fill";
    EXPECT_EQ(ui->find(u"noteCardTitle"_s)->mapToScene(QPointF(0, 0)).x(), 24) << "the texts stay where they were";
}

// The handle is built from a Component inside the card, so its handler reaches the page's counter
// through the id `root` and not through `parent`.
TEST_F(NoteCardView, WithADragHandleTheCardMakesRoomAndOnlyTheHandleReacts)
{
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Item {
    property int taps: 0
    property int drags: 0
    NoteCard {
        objectName: "card"
        width: 400
        title: "Walk"
        preview: "Reeds"
        trailing: Component { ManualDragHandle { onDragStarted: root.drags++ } }
    }
    id: root
}
)"));
    QQuickItem *body = ui->find(u"noteCardBody"_s);
    QQuickItem *handle = ui->find(u"manualDragHandle"_s);
    ASSERT_TRUE(body && handle);
    EXPECT_EQ(handle->width(), 38);
    EXPECT_EQ(handle->height(), 46);
    // 400 - 38 - 4 leaves 358 for the card's body; the handle then ends at x 396.
    EXPECT_EQ(body->width(), 400 - 38 - 4) << "the card, the handle, then 4 of space";
    EXPECT_DOUBLE_EQ(handle->mapToScene(QPointF(handle->width(), 0)).x(), 400 - 4);
    ui->click(body);
    EXPECT_EQ(rootProperty("taps").toInt(), 0);
    // Press and release hit the same point: the handle reports the start of a drag on the press,
    // without any movement.
    QTest::mousePress(ui->window(), Qt::LeftButton, Qt::NoModifier, centreOf(u"manualDragHandle"_s));
    QTest::mouseRelease(ui->window(), Qt::LeftButton, Qt::NoModifier, centreOf(u"manualDragHandle"_s));
    ui->settle();
    EXPECT_EQ(rootProperty("drags").toInt(), 1);
}

TEST_F(NoteCardView, ReorderBarRunsCancelSortAndDoneWithSortAsTheMenuAnchor)
{
    ASSERT_TRUE(show(R"(
import QtQuick
import Orvane
Item {
    property var calls: []
    property Item sortAnchor: null
    ManualEditBar {
        objectName: "bar"
        anchors.bottom: parent.bottom
        width: parent.width
        onCancel: parent.calls = parent.calls.concat(["cancel"])
        onSort: (anchor) => { parent.sortAnchor = anchor; parent.calls = parent.calls.concat(["sort"]) }
        onDone: parent.calls = parent.calls.concat(["done"])
    }
}
)",
                     QSize(600, 300)));
    QQuickItem *bar = ui->find(u"bar"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 64);
    ui->click(u"manualEditCancel"_s);
    ui->click(u"manualEditSort"_s);
    ui->click(u"manualEditDone"_s);
    // The calls are kept in one list, so this checks their order as well as that each action ran
    // once.
    EXPECT_EQ(rootProperty("calls").toStringList(), (QStringList{u"cancel"_s, u"sort"_s, u"done"_s}));
    // Compares pointers: the signal must hand over the Sort item itself, not some item around it.
    EXPECT_EQ(rootProperty("sortAnchor").value<QQuickItem *>(), ui->find(u"manualEditSort"_s))
        << "the preset menu opens at the Sort action";
    // Sort sits midway between the other two.
    QQuickItem *sort = ui->find(u"manualEditSort"_s);
    QQuickItem *cancel = ui->find(u"manualEditCancel"_s);
    QQuickItem *done = ui->find(u"manualEditDone"_s);
    // Measures the free space between facing edges, not between centres, so actions of different
    // widths still compare fairly. One pixel of difference is allowed for rounding.
    const qreal gapBefore = sort->mapToScene(QPointF(0, 0)).x() - cancel->mapToScene(QPointF(cancel->width(), 0)).x();
    const qreal gapAfter = done->mapToScene(QPointF(0, 0)).x() - sort->mapToScene(QPointF(sort->width(), 0)).x();
    EXPECT_NEAR(gapBefore, gapAfter, 1);
}
