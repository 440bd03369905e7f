/*
 * Checks markdown tables at two levels: the rows that buildBlockList makes from a table's text,
 * and the items the QML page lays out from a DocumentModel. The row tests need no page and compare
 * parsed cells, alignments and spacing. The view tests give the model its blocks first, load the
 * page with it, let the layout settle and then measure cells by object name, which holds the body
 * row and the column, as in tableCell0_1.
 */
#include "core/widgets/document/document_model.h"
#include "core/widgets/document/document_rows.h"

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_store.h"
#include "support/fixtures.h"
#include "support/sync_wait.h"
#include "support/test_images.h"
#include "support/qt_printers.h"
#include "support/ui/qml_harness.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// Takes the first row without a check, so it relies on buildBlockList giving a row even for empty
// or unparsable text; such a table comes back with the view `empty`.
DocumentRow tableRow(const QString &text)
{
    const QList<DocumentRow> rows = buildBlockList({NoteBlock{u"t"_s, NoteBlockType::table, text, 0}}, false);
    return rows.first();
}

// Joins the text of all runs across the pieces and drops their styling, so a cell can be compared
// as one string. A cell without runs gives an empty string.
QString cellText(const QList<InlinePiece> &pieces)
{
    QString text;
    for (const InlinePiece &piece : pieces) {
        for (const InlineRun &run : piece.runs)
            text += run.text;
    }
    return text;
}

} // namespace

TEST(TableBlockRows, HeaderCellsArePlainTextWithEntitiesDecoded)
{
    const DocumentRow row = tableRow(u"| **x** | a&nbsp;b | `c` |\n| - | - | - |\n| **bold** | 1 | 2 |"_s);
    EXPECT_EQ(row.view, BlockView::table);
    // The header keeps its asterisks and backticks as typed; of the markup here only the entity
    // changes, to U+00A0.
    EXPECT_EQ(row.header, (QStringList{u"**x**"_s, u"a\u00A0b"_s, u"`c`"_s}));
    ASSERT_EQ(row.cells.size(), 1);
    // `cells` holds body rows without the header and delimiter rows, then cells, then the inline
    // pieces of a cell.
    const QList<InlinePiece> bold = row.cells.first().first();
    ASSERT_EQ(bold.size(), 1);
    EXPECT_EQ(cellText(bold), u"bold"_s);
    EXPECT_TRUE(bold.first().runs.first().bold) << "body cells show their markup";
    EXPECT_EQ(row.spaceAbove, 4);
    EXPECT_EQ(row.spaceBelow, 16);
}

TEST(TableBlockRows, DelimitersGiveTheColumnAlignments)
{
    // Colons on both sides centre, a trailing one aligns right, and a leading one or none aligns
    // left. The number of dashes does not matter, as the last column shows.
    const DocumentRow row = tableRow(u"| a | b | c | d | e |\n| :-: | -: | :- | - | :---: |\n| 1 | 2 | 3 | 4 | 5 |"_s);
    EXPECT_EQ(row.aligns, (QStringList{u"center"_s, u"right"_s, u"left"_s, u"left"_s, u"center"_s}));
}

TEST(TableBlockRows, RowsArePaddedOrCutToTheHeader)
{
    // The header has two cells. The row with one gets an empty second cell, and the row with three
    // loses its "3".
    const DocumentRow row = tableRow(u"| a | b |\n| - | - |\n| 1 |\n| 1 | 2 | 3 |"_s);
    ASSERT_EQ(row.cells.size(), 2);
    EXPECT_EQ(row.cells.at(0).size(), 2);
    EXPECT_EQ(cellText(row.cells.at(0).at(1)), QString());
    EXPECT_EQ(row.cells.at(1).size(), 2);
}

TEST(TableBlockRows, ATableWithoutItsDelimiterRowIsNotShown)
{
    EXPECT_EQ(tableRow(u"| a | b |"_s).view, BlockView::empty);
    EXPECT_EQ(tableRow(u"\n  \n"_s).view, BlockView::empty);
    EXPECT_EQ(tableRow(QString()).view, BlockView::empty);
}

TEST(TableBlockView, ColumnsAreAsWideAsTheirContentUpTo360AndLongTextWraps)
{
    const QString longCell = QStringList(40, u"word"_s).join(u' ');
    // The model's callback is a coroutine that answers with no spans; the co_return is what makes
    // the lambda one.
    DocumentModel model([](QString, QString) -> QCoro::Task<std::optional<QList<HlSpan>>> { co_return std::nullopt; });
    // One arg() call fills both %1 places, so two columns hold the same 199-character text.
    const QString table = u"| Item | Notes | More | N |\n| - | - | - | -: |\n| tea | %1 | %1 | 3 |"_s.arg(longCell);
    model.setBlocks({NoteBlock{u"t"_s, NoteBlockType::table, table, 0}});
    QmlHarness ui({}, QSize(600, 700));
    ASSERT_TRUE(ui.loadFile(QUrl::fromLocalFile(fixturePath(u"ui/DocumentStage.qml"_s)),
                            {{u"document"_s, QVariant::fromValue(static_cast<QObject *>(&model))}}))
        << ui.errors().toStdString();
    ui.settle();
    QQuickItem *narrow = ui.find(u"tableCell0_0"_s);
    QQuickItem *wide = ui.find(u"tableCell0_1"_s);
    QQuickItem *right = ui.find(u"tableCell0_3"_s);
    QQuickItem *frame = ui.find(u"tableFrame"_s);
    QQuickItem *scroller = ui.find(u"tableScroller"_s);
    ASSERT_TRUE(narrow && wide && right && frame && scroller);
    EXPECT_LT(narrow->width(), 60);
    EXPECT_EQ(wide->width(), 360);
    EXPECT_GT(wide->height(), 60) << "the long cell wraps";
    // The two long columns alone take 2 × 360 = 720, more than the 600 of the window.
    EXPECT_GT(frame->width(), scroller->width()) << "the table is wider than the page and scrolls";
    EXPECT_GT(scroller->property("contentWidth").toReal(), scroller->width());
    // The right-aligned column puts its cell against the right edge of the column.
    QQuickItem *rightCell = right->parentItem();
    // The 12 is the space left between the text and the right edge of its cell.
    EXPECT_NEAR(right->x() + right->width(), rightCell->width() - 12, 1);
    EXPECT_EQ(ui.find(u"tableHeader0"_s)->property("text").toString(), u"Item"_s);
}

TEST(TableBlockView, AnImageInABodyCellSizesItsColumn)
{
    QTemporaryDir dir;
    // The roots must point into the temporary folder before the write, or the attachment would
    // land in another place than the one the test cleans up.
    AppFolders::setRootsForTesting(dir.filePath(u"data"_s), dir.filePath(u"support"_s), dir.filePath(u"tmp"_s));
    const QString id = QString(32, u'b');
    syncWait(AttachmentStore::write(id, u"png"_s, encodeImage(noiseImage(QSize(120, 90)), "png")));
    {
        // The inner scope ends the page and the model before the roots are reset below.
        DocumentModel model(
            [](QString, QString) -> QCoro::Task<std::optional<QList<HlSpan>>> { co_return std::nullopt; });
        model.setBlocks({NoteBlock{u"t"_s, NoteBlockType::table,
                                   u"| Photo |\n| - |\n| ![shelf](attachments/%1.png) |"_s.arg(id), 0}});
        QmlHarness ui({}, QSize(600, 700));
        ASSERT_TRUE(ui.loadFile(QUrl::fromLocalFile(fixturePath(u"ui/DocumentStage.qml"_s)),
                                {{u"document"_s, QVariant::fromValue(static_cast<QObject *>(&model))}}))
            << ui.errors().toStdString();
        QQuickItem *image = ui.find(u"inlineImage"_s);
        ASSERT_TRUE(image);
        // The picture is not there as soon as the page loads, so the test polls for up to 5 s
        // before it measures anything.
        ASSERT_TRUE(QTest::qWaitFor([&] { return image->isVisible(); }, 5000));
        ui.settle();
        EXPECT_EQ(image->width(), 120) << "shown at its natural size";
        EXPECT_EQ(image->height(), 90);
        EXPECT_EQ(ui.find(u"tableCell0_0"_s)->width(), 120);
    }
    AppFolders::resetRootsForTesting();
}
