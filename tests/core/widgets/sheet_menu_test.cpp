/*
 * Checks the sheet menu from its bare geometry up to its behaviour on a loaded stage. The first
 * two tests feed number tables to the pure placement functions; the others open menus through the
 * stage's prompts, wait for an entry to be shown, and then read the popup's box or send clicks and
 * keys. A StartedTask holds each open menu and is finished with waitDone before the next one
 * opens, because the menus reuse entry names such as sheetMenuEntry0. The stage's service is the
 * shared state: its count and its top request tell what is open at a given moment.
 */
#include "core/theme/orvane_colors.h"
#include "core/widgets/sheet_menu_placement.h"
#include "core/widgets/sheet_menu_request.h"
#include "support/qt_printers.h"
#include "support/started_task.h"

#include "prompt_stage.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the item's own rectangle in scene coordinates, so that it can be compared directly with
// menuBox.
QRectF sceneBox(QQuickItem *item)
{
    return item->mapRectToScene(item->boundingRect());
}

// The open menu's card in window coordinates (the host fills the window).
QRectF menuBox(PromptStage &stage)
{
    QObject *popup = stage.object(QStringLiteral("sheetMenu"));
    // An empty rectangle makes the caller's comparison fail instead of crashing on a null popup.
    if (!popup)
        return {};
    // Properties are read by name here: a renamed one yields an invalid QVariant, which toReal
    // turns into 0 without any error.
    return QRectF(popup->property("x").toReal(), popup->property("y").toReal(), popup->property("width").toReal(),
                  popup->property("height").toReal());
}

} // namespace

TEST(SheetMenu, TargetIsBelowTheAnchorOrAtThePointer)
{
    // A target is the strip the menu hangs from, so its height is always 0. For the first row: x
    // is 40 + 20 = 60, y is 100 + 56 + 4 = 160, and the width is 320. The inset and the fixed
    // width start strictly above 320; up to that, the anchor's own left edge and width are used.
    const struct {
        const char *from;
        QRectF anchor;
        std::optional<QPointF> position;
        QRectF target;
    } cases[] = {
        {"a 600-wide row: 20 in, 320 wide, 4 below", QRectF(40, 100, 600, 56), std::nullopt, QRectF(60, 160, 320, 0)},
        {"a 321-wide row counts as wide", QRectF(0, 0, 321, 10), std::nullopt, QRectF(20, 14, 320, 0)},
        {"a 320-wide row does not", QRectF(0, 0, 320, 10), std::nullopt, QRectF(0, 14, 320, 0)},
        {"a 40-wide button: its left edge, 4 below", QRectF(700, 200, 40, 40), std::nullopt, QRectF(700, 244, 40, 0)},
        {"a right-click: at the pointer, whatever the anchor", QRectF(40, 100, 600, 56), QPointF(333, 120),
         QRectF(333, 120, 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(SheetMenuPlacement::target(c.anchor, c.position), c.target);
    }
}

TEST(SheetMenu, MenuWidthStepsAndPlacementStaysInsideTheWindow)
{
    // Widths go in steps of 56, from 112 (two steps) to 280 (five). A content width of 113 no
    // longer fits two steps and is rounded up to three, 168.
    EXPECT_EQ(SheetMenuPlacement::menuWidth(10), 112);
    EXPECT_EQ(SheetMenuPlacement::menuWidth(112), 112);
    EXPECT_EQ(SheetMenuPlacement::menuWidth(113), 168);
    EXPECT_EQ(SheetMenuPlacement::menuWidth(900), 280);

    const QSizeF window(1000, 700);
    const QSizeF menu(168, 200);
    // The side of the window in which the target lies decides which edges meet. The target from
    // 900 to 940 is in the right half, so the menu ends at 940 and starts at 772. Its bottom must
    // also stay 8 inside the window: 650 + 200 would pass 692, so the top moves up to 492.
    const struct {
        const char *where;
        QRectF target;
        QPointF origin;
    } cases[] = {
        {"left side: left edges meet", QRectF(60, 160, 320, 0), QPointF(60, 160)},
        {"right side: right edges meet", QRectF(900, 244, 40, 0), QPointF(940 - 168, 244)},
        {"too low: shifted up", QRectF(60, 650, 320, 0), QPointF(60, 700 - 8 - 200)},
        {"at the left edge: kept 8 in", QRectF(0, 10, 0, 0), QPointF(8, 10)},
        {"pointer in the right half: opens to its left", QRectF(800, 300, 0, 0), QPointF(800 - 168, 300)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(SheetMenuPlacement::place(c.target, menu, window), c.origin);
    }
}

TEST(SheetMenu, OpensBelowTheRowOrAtThePointerAndShowsEachEntrysKind)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    QQuickItem *row = stage.ui.find(u"row0"_s);
    ASSERT_NE(row, nullptr);
    const QRectF rowBox = sceneBox(row);

    StartedTask menu(stage.prompts.sheetMenu(
        {.items = {SheetMenuItem{.icon = u"pen"_s, .label = u"Rename"_s},
                   SheetMenuItem{.icon = u"pin"_s, .label = u"Pinned"_s, .selected = true},
                   SheetMenuItem{.label = u"Sort"_s, .trailingIcon = u"check"_s, .subtitle = u"By date"_s},
                   SheetMenuItem{.icon = u"trash"_s, .label = u"Move to Trash"_s, .destructive = true}},
         .anchor = row}));
    // The popup's box is read only after the entry has been shown; before that its position and
    // size need not be settled.
    QQuickItem *first = stage.shown(u"sheetMenuEntry0"_s);
    ASSERT_NE(first, nullptr);
    const QRectF card = menuBox(stage);
    // The inset of 20 applies only to anchors wider than 320, so the stage's row has to stay wider
    // than that for this to hold.
    EXPECT_EQ(card.left(), rowBox.left() + 20);
    EXPECT_EQ(card.top(), rowBox.bottom() + 4);
    EXPECT_GE(card.width(), 112);
    EXPECT_LE(card.width(), 280);
    // The exact width is left open, since it depends on the text; only the range and the step of
    // 56 are fixed, which leaves 112, 168, 224 and 280.
    EXPECT_EQ(int(card.width()) % 56, 0);

    // The selected entry has the mark; a trailing icon takes the mark's place.
    EXPECT_TRUE(stage.ui.find(u"sheetMenuEntry1"_s)->findChild<QQuickItem *>(u"sheetMenuSelectedMark"_s)->isVisible());
    EXPECT_FALSE(stage.ui.find(u"sheetMenuEntry2"_s)->findChild<QQuickItem *>(u"sheetMenuSelectedMark"_s)->isVisible());
    EXPECT_GT(stage.ui.find(u"sheetMenuEntry2"_s)->height(), first->height()) << "a subtitle adds a line";
    // The cast gives null if the request on top is of another kind, and the assertion then stops
    // the test before it is used.
    auto *request = qobject_cast<SheetMenuRequest *>(stage.service()->top());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->entries().at(3).toMap().value(u"destructive"_s), true);
    stage.ui.keyClick(Qt::Key_Escape);
    // This menu has to be finished first, or the next lookup of sheetMenuEntry0 could find its
    // entry instead of the new menu's.
    ASSERT_TRUE(menu.waitDone());

    // A right-click opens at the pointer, whatever the anchor.
    StartedTask atPointer(stage.prompts.sheetMenu(
        {.items = {SheetMenuItem{.label = u"Paste"_s}}, .anchor = row, .position = QPointF(300, 400)}));
    QQuickItem *paste = stage.shown(u"sheetMenuEntry0"_s);
    ASSERT_NE(paste, nullptr);
    const QRectF pasteCard = menuBox(stage);
    // The corner equals the pointer only while the point is in the window's left half with room
    // below it; elsewhere the placement would move the card.
    EXPECT_EQ(pasteCard.topLeft(), QPointF(300, 400));
    stage.ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(atPointer.waitDone());

    // From the small menu button: the target starts at its left edge, 4 below; as the button lies
    // nearer the window's right side, the menu grows to the left from the button's right edge.
    QQuickItem *button = stage.ui.find(u"rowMenu1"_s);
    const QRectF buttonBox = sceneBox(button);
    StartedTask fromButton(stage.prompts.sheetMenu({.items = {SheetMenuItem{.label = u"Open"_s}}, .anchor = button}));
    QQuickItem *open = stage.shown(u"sheetMenuEntry0"_s);
    ASSERT_NE(open, nullptr);
    auto *buttonMenu = qobject_cast<SheetMenuRequest *>(stage.service()->top());
    ASSERT_NE(buttonMenu, nullptr);
    // The button is not wider than 320, so there is no inset and the target takes over the
    // button's own width of 40.
    EXPECT_EQ(buttonMenu->target(), QRectF(buttonBox.left(), buttonBox.bottom() + 4, 40, 0));
    const QRectF buttonCard = menuBox(stage);
    // QRectF's right is x plus width, without the one-pixel offset of QRect, so the two edges can
    // be compared exactly.
    EXPECT_EQ(buttonCard.right(), buttonBox.right());
    EXPECT_EQ(buttonCard.top(), buttonBox.bottom() + 4);
    // The point must be inside the window but clear of the menu's card, otherwise it would not
    // count as a click outside.
    QTest::mouseClick(stage.ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(900, 650));
    ASSERT_TRUE(fromButton.waitDone()) << "a click outside closes the menu";
}

TEST(SheetMenu, TheChosenActionRunsOnlyAfterTheMenuHasGone)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    QStringList ran;
    // Both start with values that the expectations below reject, so an action that never ran
    // cannot pass for one that ran at the right time.
    int openWhenRun = -1;
    bool menuVisibleWhenRun = true;
    // Builds an action that notes its name and what was still open when it ran. The name is
    // captured by value because the parameter is gone once record returns; the rest is captured by
    // reference and has to outlive the menus.
    auto record = [&](const QString &what) {
        return [&, what] {
            ran << what;
            openWhenRun = stage.service()->count();
            QQuickItem *menu = stage.ui.find(u"sheetMenuEntry0"_s);
            // The entry may already be destroyed or merely hidden by now; either counts as gone.
            menuVisibleWhenRun = menu && menu->isVisible();
        };
    };

    StartedTask menu(stage.prompts.sheetMenu({.items = {SheetMenuItem{.label = u"Pin"_s, .onTap = record(u"pin"_s)},
                                                        SheetMenuItem{.label = u"Delete"_s, .onTap = record(u"delete"_s)}},
                                              .anchor = stage.ui.find(u"row0"_s)}));
    ASSERT_NE(stage.shown(u"sheetMenuEntry1"_s), nullptr);
    stage.ui.click(u"sheetMenuEntry1"_s);
    ASSERT_TRUE(menu.waitDone());
    EXPECT_EQ(ran, QStringList{u"delete"_s}) << "the action has started when the call completes";
    // The request had already left the service when the action ran, not just its view.
    EXPECT_EQ(openWhenRun, 0);
    EXPECT_FALSE(menuVisibleWhenRun);

    // Keys: Down twice picks the second entry, Enter chooses it; Escape chooses nothing.
    StartedTask byKeys(stage.prompts.sheetMenu({.items = {SheetMenuItem{.label = u"Pin"_s, .onTap = record(u"pin"_s)},
                                                          SheetMenuItem{.label = u"Delete"_s, .onTap = record(u"delete"_s)}},
                                                .anchor = stage.ui.find(u"row0"_s)}));
    ASSERT_NE(stage.shown(u"sheetMenuEntry0"_s), nullptr);
    stage.ui.keyClick(Qt::Key_Down);
    stage.ui.keyClick(Qt::Key_Down);
    // Up goes back from the second entry to the first, so Return chooses Pin and not Delete.
    stage.ui.keyClick(Qt::Key_Up);
    stage.ui.keyClick(Qt::Key_Return);
    ASSERT_TRUE(byKeys.waitDone());
    // The list is shared by the three menus of this test, so the earlier "delete" is still in
    // front.
    EXPECT_EQ(ran, (QStringList{u"delete"_s, u"pin"_s}));

    StartedTask dismissed(stage.prompts.sheetMenu({.items = {SheetMenuItem{.label = u"Pin"_s, .onTap = record(u"pin"_s)}},
                                                   .anchor = stage.ui.find(u"row0"_s)}));
    ASSERT_NE(stage.shown(u"sheetMenuEntry0"_s), nullptr);
    stage.ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(dismissed.waitDone());
    EXPECT_EQ(ran.size(), 2) << "closing without a choice runs nothing";
}

TEST(SheetMenu, AnActionThatOpensADialogDoesNotStackItOnTheMenu)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    // The dialog's task is created inside the action but awaited after it, so it is kept here,
    // outside the lambda; a local task would end with the action.
    std::unique_ptr<StartedTask<std::optional<bool>>> confirming;
    int openBeforeDialog = -1;
    StartedTask menu(stage.prompts.sheetMenu(
        {.items = {SheetMenuItem{.label = u"Delete"_s,
                                 .onTap =
                                     [&] {
                                         // Read before confirm is called, since the dialog adds a
                                         // request of its own to the same count.
                                         openBeforeDialog = stage.service()->count();
                                         confirming = std::make_unique<StartedTask<std::optional<bool>>>(
                                             stage.prompts.confirm({.message = u"Sure?"_s,
                                                                    .confirmLabel = u"Delete"_s,
                                                                    .title = u"Delete notebook?"_s}));
                                     }}},
         .anchor = stage.ui.find(u"rowMenu0"_s)}));
    ASSERT_NE(stage.shown(u"sheetMenuEntry0"_s), nullptr);
    stage.ui.click(u"sheetMenuEntry0"_s);
    ASSERT_TRUE(menu.waitDone());
    // Still null if the action did not run, which would make the later dereference invalid.
    ASSERT_TRUE(confirming);
    EXPECT_EQ(openBeforeDialog, 0);
    ASSERT_NE(stage.shown(u"promptConfirm"_s), nullptr);
    // One request is the dialog alone; a menu left beneath it would make two.
    EXPECT_EQ(stage.service()->count(), 1);
    stage.ui.click(u"promptConfirm"_s);
    ASSERT_TRUE(confirming->waitDone());
    // The value is an optional, so this fails for a refusal as well as for a dialog dismissed
    // without an answer.
    EXPECT_EQ(confirming->value(), true);
}
