// The drag-to-reorder list as a view: a row dragged by its handle lands where it is released,
// reported as the old index and the index counted without it; a press without a move reports
// nothing.

#include "support/temp_dir_fixture.h"
#include "support/ui/qml_harness.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Rows and handles are found by names ending in their index, such as reorderRow2 and
// reorderHandle0.
class ReorderListView : public TempDirTest
{
protected:
    void TearDown() override
    {
        // The page is destroyed before the base class ends the folder its View.qml lies in.
        ui.reset();
        TempDirTest::TearDown();
    }

    /// Four rows ("A" to "D") whose moves reorder their model and are recorded on the root.
    bool show()
    {
        const QString file = path(u"View.qml"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        // The page passes `to` on to ListModel.move unchanged: both count the target with the
        // dragged row already taken out. It then writes the titles in model order to `order`, so a
        // test can check the report and its effect separately.
        out.write(R"(
import QtQuick
import Orvane
Rectangle {
    property var moves: []
    property string order: names()
    function names() {
        let text = ""
        for (let i = 0; i < rows.count; ++i)
            text += rows.get(i).title
        return text
    }
    color: OrvaneTheme.colors.background
    ListModel {
        id: rows
        ListElement { title: "A" }
        ListElement { title: "B" }
        ListElement { title: "C" }
        ListElement { title: "D" }
    }
    ReorderList {
        anchors.fill: parent
        model: rows
        onMoved: (from, to) => {
            parent.moves = parent.moves.concat([from + ">" + to])
            rows.move(from, to, 1)
            parent.order = parent.names()
        }
        delegate: ReorderListRow {
            id: entry
            required property string title
            NoteCard {
                width: entry.width
                title: entry.title
                preview: "Row " + entry.title
                trailing: entry.handle
            }
        }
    }
}
)");
        out.close();
        ui = std::make_unique<QmlHarness>(std::vector<Override>{}, QSize(480, 600));
        const bool loaded = ui->loadFile(QUrl::fromLocalFile(file));
        if (!loaded)
            ADD_FAILURE() << ui->errors().toStdString();
        // Lets the list create and place its rows before a test asks for their positions.
        ui->settle();
        return loaded;
    }

    // The item's middle in scene coordinates, or (0, 0) when no item has that name.
    QPoint centreOf(const QString &name) const
    {
        QQuickItem *item = ui->find(name);
        if (!item)
            return {};
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    /// Presses at `from`, moves to `to` in small steps and releases there.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(ui->window(), Qt::LeftButton, Qt::NoModifier, from);
        const int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing keeps the steps even, and the last one, 12/12, lands
            // exactly on `to`. A single jump would give the list no path to follow.
            QTest::mouseMove(ui->window(), from + (to - from) * i / steps);
            // Gives the event loop time to handle each move before the next one.
            QTest::qWait(10);
        }
        QTest::mouseRelease(ui->window(), Qt::LeftButton, Qt::NoModifier, to);
        ui->settle();
    }

    std::unique_ptr<QmlHarness> ui;
};

TEST_F(ReorderListView, RowDraggedByItsHandleBelowTheThirdLandsThere)
{
    ASSERT_TRUE(show());
    ASSERT_NE(ui->find(u"reorderHandle0"_s), nullptr);
    QQuickItem *third = ui->find(u"reorderRow2"_s);
    ASSERT_NE(third, nullptr);
    const QPoint start = centreOf(u"reorderHandle0"_s);
    const QPoint thirdCentre = third->mapToScene(QPointF(third->width() / 2, third->height() / 2)).toPoint();
    // Straight down, to 4 px past the middle of the third row, so that A passes both B and C.
    drag(start, QPoint(start.x(), thirdCentre.y() + 4));
    // Without A the list is B, C, D, and index 2 there lies between C and D, which gives BCAD.
    // Counted with A still in place, the same gap would be 3.
    EXPECT_EQ(ui->root()->property("moves").toStringList(), QStringList{u"0>2"_s});
    EXPECT_EQ(ui->root()->property("order").toString(), u"BCAD"_s);
}

// The press alone may start a drag, but a row released where it was must not be reported as a
// move, not even as "1>1".
TEST_F(ReorderListView, PressOnAHandleWithoutMovingReportsNothing)
{
    ASSERT_TRUE(show());
    const QPoint at = centreOf(u"reorderHandle1"_s);
    QTest::mousePress(ui->window(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(ui->window(), Qt::LeftButton, Qt::NoModifier, at);
    ui->settle();
    EXPECT_TRUE(ui->root()->property("moves").toStringList().isEmpty());
    // The model is untouched as well, so the titles keep their first order.
    EXPECT_EQ(ui->root()->property("order").toString(), u"ABCD"_s);
}

} // namespace
