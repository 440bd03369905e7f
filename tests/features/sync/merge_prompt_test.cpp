// The first-sync merge choice: its answers, the dialog that cannot be dismissed, and what the
// root does with the answer.

#include "app/root_sync_duties.h"
#include "core/sync/merge_prompt_controller.h"
#include "core/sync/sync_controller.h"
#include "core/widgets/toast_service.h"
#include "features/sync/merge_choice_model.h"
#include "features/sync/merge_choice_request.h"
#include "support/started_task.h"

#include "core/widgets/prompt_stage.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

// Row order matters beyond the look of the list, since select() takes a row number and the chosen
// row decides the strategy that sync receives.
TEST(MergePrompt, AnswersAreOfferedInOrderWithAutoMergeSelected)
{
    MergeChoiceModel model;
    // The tester watches the model for the whole test and aborts on a breach of the item model
    // rules, so the select() calls below are checked for their signals too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3);
    const auto text = [&](int row, MergeChoiceModel::Role role) {
        return model.data(model.index(row), role).toString();
    };
    EXPECT_EQ(text(0, MergeChoiceModel::LabelRole), u"Auto-merge"_s);
    EXPECT_EQ(text(0, MergeChoiceModel::BadgeRole), u"Recommended"_s);
    EXPECT_EQ(text(0, MergeChoiceModel::DescriptionRole),
              u"Combine notebooks and folders that share a name without overwriting duplicates."_s);
    EXPECT_EQ(text(1, MergeChoiceModel::LabelRole), u"Keep separate"_s);
    EXPECT_EQ(text(1, MergeChoiceModel::BadgeRole), QString());
    EXPECT_EQ(text(1, MergeChoiceModel::DescriptionRole), u"Leave the synced notebooks beside your local ones."_s);
    EXPECT_EQ(text(2, MergeChoiceModel::LabelRole), u"Discard local notes"_s);
    EXPECT_EQ(text(2, MergeChoiceModel::DescriptionRole),
              u"Move this device’s notes to the Trash and keep only the synced notes. You can recover them from the "
              u"Trash."_s);
    EXPECT_EQ(model.selectedStrategy(), MergeStrategy::autoMerge);
    EXPECT_TRUE(model.data(model.index(0), MergeChoiceModel::SelectedRole).toBool());

    model.select(2);
    EXPECT_EQ(model.selectedStrategy(), MergeStrategy::discardLocal);
    EXPECT_FALSE(model.data(model.index(0), MergeChoiceModel::SelectedRole).toBool());
    // Rows run from 0 to 2, so 3 is just past the end and -1 just before the start. Both are
    // ignored and the earlier choice stays, with no clamping and no return to the default.
    model.select(3);
    model.select(-1);
    EXPECT_EQ(model.selectedIndex(), 2);
}

// The dialog has to force a decision, so the usual ways out are tried first and must leave it
// open. Confirm is then pressed without touching a card, which returns the preselected answer.
TEST(MergePrompt, DialogCannotBeDismissedAndConfirmUntouchedAnswersAutoMerge)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    // Starts the dialog's coroutine without waiting for its end, because it finishes on the answer
    // that the test itself has yet to give.
    StartedTask asking(showMergeChoiceDialog());
    QQuickItem *title = stage.shown(u"mergeChoiceTitle"_s);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), u"Merge your notes?"_s);
    EXPECT_EQ(stage.ui.find(u"mergeChoiceMessage"_s)->property("text").toString(),
              u"This device already has notes, and your account has synced notes too. Choose how to combine them."_s);
    EXPECT_EQ(stage.ui.find(u"mergeChoiceConfirm"_s)->property("text").toString(), u"Confirm"_s);
    QQuickItem *card = title->parentItem();
    // The width is measured in scene coordinates, so any scaling applied to the card or the items
    // above it is included in the limit of 460.
    EXPECT_LE(card->mapRectToScene(card->boundingRect()).width(), 460);

    stage.ui.keyClick(Qt::Key_Escape);
    QTest::mouseClick(stage.ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    stage.ui.settle();
    // Both halves are needed: the task still waits for an answer, and one prompt is still up, so
    // the dialog was neither closed nor opened a second time.
    EXPECT_FALSE(asking.done());
    EXPECT_EQ(stage.service()->count(), 1);

    stage.ui.click(u"mergeChoiceConfirm"_s);
    ASSERT_TRUE(asking.waitDone());
    EXPECT_EQ(asking.value(), MergeStrategy::autoMerge);
    EXPECT_TRUE(stage.allGone());
}

// The option's number in the item name is its row in the model, so mergeChoiceOption1 stands for
// keepSeparate. That differs from the default, which proves that the tap counted.
TEST(MergePrompt, TappingACardSelectsItsAnswer)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    StartedTask asking(showMergeChoiceDialog());
    ASSERT_NE(stage.shown(u"mergeChoiceOption1"_s), nullptr);
    stage.ui.click(u"mergeChoiceOption1"_s);
    stage.ui.click(u"mergeChoiceConfirm"_s);
    ASSERT_TRUE(asking.waitDone());
    EXPECT_EQ(asking.value(), MergeStrategy::keepSeparate);
}

TEST(MergePrompt, DiscardingLocalNotesTellsWhereTheyWent)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    ToastService toasts;
    // The QML engine calls this hook on objects it creates. The service is built on the stack
    // here, so the test makes the call itself.
    toasts.componentComplete();
    // Raises the prompt state before asking. Without it the last check, that the prompt is hidden
    // again, could pass though no answer had reached sync. That check polls for up to three
    // seconds, since the state may change after the asking task is done.
    stage.ui.container().notifier(mergePromptProvider).show();
    StartedTask asking(askMergeChoice(stage.ui.container()));
    ASSERT_NE(stage.shown(u"mergeChoiceOption2"_s), nullptr);
    stage.ui.click(u"mergeChoiceOption2"_s);
    stage.ui.click(u"mergeChoiceConfirm"_s);
    ASSERT_TRUE(asking.waitDone());
    EXPECT_EQ(toasts.message(), u"Local notes moved to the Trash."_s);
    // The answer reached sync, which hid the prompt.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stage.ui.container().read(mergePromptProvider); }, 3000));
}
