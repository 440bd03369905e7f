/*
 * Loads the summary card in a QML page and checks its folding, the click area of its head and the
 * wrapping of long lines. A test builds a CardStage, which loads the page, settles it and looks
 * the card up once; the test then clicks and reads QML properties back. The fold is animated, so
 * heights are compared before, during and after a real wait.
 */
#include "core/widgets/document/document_model.h"
#include "support/fixtures.h"
#include "support/qt_printers.h"
#include "support/ui/qml_harness.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

class CardStage
{
public:
    explicit CardStage(QStringList lines)
        : ui({}, QSize(600, 600))
    {
        // The card over a document with no blocks, as the reading pane shows it.
        loaded = ui.loadFile(QUrl::fromLocalFile(fixturePath(u"ui/DocumentStage.qml"_s)),
                             {{u"document"_s, QVariant::fromValue(static_cast<QObject *>(&model))},
                              {u"summary"_s, lines}});
        // ASSERT macros cannot be used in a constructor, so a failed load is recorded here and the
        // tests check `loaded` and `card` before they go on.
        if (!loaded)
            ADD_FAILURE() << ui.errors().toStdString();
        ui.settle();
        card = ui.find(u"summaryCard"_s);
    }
    /// Waits out the fold.
    void waitFold()
    {
        // Has to outlast the fold animation, or the tests would read a height that is still
        // changing.
        QTest::qWait(400);
        ui.settle();
    }

    // Declared before `ui`, so the page is destroyed first and does not outlive the model it
    // points to.
    DocumentModel model;
    QmlHarness ui;
    bool loaded = false;
    QQuickItem *card = nullptr;
};

} // namespace

TEST(SummaryCard, OpensFirstAndTheHeadFoldsItClosedAndOpenAgain)
{
    CardStage stage({u"Launch moves to the 14th."_s, u"Priya rewrites the consent screen."_s});
    ASSERT_TRUE(stage.loaded && stage.card);
    EXPECT_TRUE(stage.card->property("open").toBool());
    const qreal openHeight = stage.card->height();
    EXPECT_EQ(stage.ui.find(u"summaryLine1"_s)->property("text").toString(), u"Priya rewrites the consent screen."_s);

    QQuickItem *head = stage.ui.find(u"summaryHead"_s);
    ASSERT_TRUE(head);
    stage.ui.click(head);
    QTest::qWait(100);
    const qreal midway = stage.card->height();
    EXPECT_LT(midway, openHeight) << "folding runs over time";
    stage.waitFold();
    EXPECT_FALSE(stage.card->property("open").toBool());
    // Closed, the card is its head with 16 above and 16 below; the lines add no height.
    EXPECT_NEAR(stage.card->height(), 16 + head->height() + 16, 0.5);

    stage.ui.click(head);
    stage.waitFold();
    EXPECT_EQ(stage.card->height(), openHeight);
}

TEST(SummaryCard, TheSpaceBetweenLabelAndChevronAlsoToggles)
{
    CardStage stage({u"One line."_s});
    ASSERT_TRUE(stage.loaded && stage.card);
    QQuickItem *head = stage.ui.find(u"summaryHead"_s);
    // mouseClick takes window coordinates, so the point 70% along the head is mapped to the scene
    // first.
    const QPointF gap = head->mapToScene(QPointF(head->width() * 0.7, head->height() / 2));
    QTest::mouseClick(stage.ui.window(), Qt::LeftButton, {}, gap.toPoint());
    stage.waitFold();
    EXPECT_FALSE(stage.card->property("open").toBool());
}

TEST(SummaryCard, ALongLineWrapsUnderItselfNotUnderTheDash)
{
    CardStage stage({QStringList(30, u"wrapping"_s).join(u' ')});
    ASSERT_TRUE(stage.loaded && stage.card);
    QQuickItem *line = stage.ui.find(u"summaryLine0"_s);
    ASSERT_TRUE(line);
    EXPECT_GT(line->x(), 8);
    EXPECT_GT(line->property("lineCount").toInt(), 1);
}
