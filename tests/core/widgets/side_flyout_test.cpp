/*
 * Checks the side flyout: its width rule as a pure function, its layout on a stage, and the value
 * it closes with. The stage tests open the same prompt, whose body and actions are QML fixtures,
 * wait for part of it to be shown, and then close it by one of several ways. The result arrives
 * through the StartedTask, as the body's value or as an invalid QVariant when nothing was chosen.
 */
#include "core/widgets/side_flyout_request.h"
#include "support/qt_printers.h"
#include "support/started_task.h"

#include "prompt_stage.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

SideFlyoutPrompt choiceFlyout()
{
    // The properties are handed to the body by name, so the caption key has to match a property
    // that the fixture declares.
    return {.title = u"TRANSCRIPT"_s,
            .body = QUrl::fromLocalFile(fixturePath(u"ui/FlyoutChoiceBody.qml"_s)),
            .properties = {{u"caption"_s, u"The raw transcript"_s}},
            .actions = QUrl::fromLocalFile(fixturePath(u"ui/FlyoutCopyAction.qml"_s))};
}

QRectF panelBox(PromptStage &stage)
{
    QObject *popup = stage.object(u"sideFlyout"_s);
    if (!popup)
        return {};
    return QRectF(popup->property("x").toReal(), popup->property("y").toReal(), popup->property("width").toReal(),
                  popup->property("height").toReal());
}

} // namespace

TEST(SideFlyout, PanelIsTheSmallerOf440AndTheWindowLess96)
{
    // Below 536 the window less 96 is the smaller: 535 gives 439, and 536 reaches 440 exactly. At
    // 40 the difference would be -56, which is cut to 0.
    const struct {
        qreal window;
        qreal panel;
    } cases[] = {{500, 404}, {536, 440}, {535, 439}, {1280, 440}, {96, 0}, {40, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(SideFlyoutRequest::widthFor(c.window), c.panel) << c.window;
}

TEST(SideFlyout, SlidesInAtTheRightEdgeFullHeightWithTitleActionsAndBody)
{
    // The stage is narrower than 536, so the width comes from the window and not from the cap of
    // 440.
    PromptStage stage(QSize(500, 700));
    ASSERT_TRUE(stage.loaded);
    StartedTask showing(stage.prompts.sideFlyout(choiceFlyout()));
    ASSERT_NE(stage.shown(u"sideFlyoutTitle"_s), nullptr);
    EXPECT_EQ(panelBox(stage), QRectF(96, 0, 404, 700)) << "404 wide in a 500-pixel window, 96 of the page left";
    EXPECT_EQ(stage.ui.find(u"sideFlyoutTitle"_s)->property("text").toString(), u"TRANSCRIPT"_s);
    EXPECT_EQ(stage.ui.find(u"flyoutCaption"_s)->property("text").toString(), u"The raw transcript"_s)
        << "the body gets the caller's properties";
    auto *actions = stage.ui.find(u"sideFlyoutActions"_s);
    ASSERT_NE(actions, nullptr);
    EXPECT_NE(actions->property("item").value<QQuickItem *>(), nullptr);
    QObject *backdrop = stage.object(u"sideFlyoutBackdrop"_s);
    ASSERT_NE(backdrop, nullptr);
    const QColor dim = backdrop->property("color").value<QColor>();
    // The mask drops the alpha byte, which is checked separately.
    EXPECT_EQ(dim.rgb() & 0xFFFFFF, 0u) << "black";
    // An alpha kept in eight bits cannot be exactly one half (128 / 255 is about 0.502), hence the
    // tolerance.
    EXPECT_NEAR(dim.alphaF(), 0.5, 0.01);

    // Now 1280 - 96 = 1184 is above the cap, so the same open panel changes from one branch of the
    // rule to the other.
    stage.ui.resize(QSize(1280, 700));
    EXPECT_EQ(panelBox(stage), QRectF(1280 - 440, 0, 440, 700)) << "the panel follows the window";
    stage.ui.click(u"sideFlyoutClose"_s);
    ASSERT_TRUE(showing.waitDone());
    EXPECT_FALSE(showing.value().isValid()) << "the close button closes with nothing";
    EXPECT_TRUE(stage.allGone());
}

TEST(SideFlyout, ClosesWithTheBodysValueOrWithNothingWhenDismissed)
{
    const struct {
        const char *way;
        // Takes the stage as an argument because the loop makes a new one for each way of closing.
        std::function<void(PromptStage &)> close;
        QVariant value;
    } cases[] = {
        {"the body's choice", [](PromptStage &s) { s.ui.click(u"flyoutChoice"_s); }, u"restore"_s},
        {"Escape", [](PromptStage &s) { s.ui.keyClick(Qt::Key_Escape); }, QVariant()},
        {"the dimmed page",
         [](PromptStage &s) { QTest::mouseClick(s.ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 300)); },
         QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        PromptStage stage;
        ASSERT_TRUE(stage.loaded);
        StartedTask showing(stage.prompts.sideFlyout(choiceFlyout()));
        ASSERT_NE(stage.shown(u"flyoutChoice"_s), nullptr);
        // Shows that the result comes from the closing step and was not there from the start.
        EXPECT_FALSE(showing.done());
        c.close(stage);
        ASSERT_TRUE(showing.waitDone());
        EXPECT_EQ(showing.value(), c.value);
    }
}
