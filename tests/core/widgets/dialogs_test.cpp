/*
 * Drives the prompts offered by HostedPrompts: confirmations, notices, name entry and file
 * choices, each asked as a task that the interface answers. PromptStage brings the window, the
 * prompts and the service holding the open requests. A typical test wraps the prompt in a
 * StartedTask, finds its item with shown(), acts by mouse or key, then calls waitDone() before
 * reading the value. An empty optional means the question was dismissed, which a confirmation
 * keeps apart from an explicit false.
 */
#include "core/theme/orvane_colors.h"
#include "core/widgets/dialog_request.h"
#include "core/widgets/file_dialog_request.h"
#include "core/widgets/hosted_prompts.h"
#include "support/qt_printers.h"
#include "support/started_task.h"
#include "support/temp_dir_fixture.h"

#include "prompt_stage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Leaves `destructive` unset, so the tests that use it unchanged run with the default, which gives
// the destructive colour.
const ConfirmPrompt kDiscard{.message = u"Your unsaved changes to this note will be lost."_s,
                             .confirmLabel = u"Discard"_s,
                             .title = u"Discard changes?"_s};

// A missing item gives an empty string, so the comparison with the expected label fails instead of
// dereferencing null.
QString textOf(QmlHarness &ui, const QString &objectName)
{
    QQuickItem *item = ui.find(objectName);
    return item ? item->property("text").toString() : QString();
}

} // namespace

TEST(Dialogs, ConfirmAnswersTrueForConfirmFalseForCancelAndNothingWhenDismissed)
{
    const struct {
        const char *way;
        std::function<void(PromptStage &)> close;
        // Three outcomes are possible: true, false, or no value. An optional holding false does
        // not equal an empty one, so Cancel and Escape cannot be mixed up.
        std::optional<bool> answer;
    } cases[] = {
        {"confirm button", [](PromptStage &s) { s.ui.click(u"promptConfirm"_s); }, true},
        {"cancel button", [](PromptStage &s) { s.ui.click(u"promptCancel"_s); }, false},
        {"Escape", [](PromptStage &s) { s.ui.keyClick(Qt::Key_Escape); }, std::nullopt},
        {"backdrop",
         [](PromptStage &s) {
             // The card is centred near x = 500 and at most 440 wide, so it starts at about 500 -
             // 220 = 280 and the point (20, 20) falls on the backdrop.
             QTest::mouseClick(s.ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
         },
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        // Each way of closing gets its own stage, so no prompt or focus carries over from the
        // previous case.
        PromptStage stage;
        ASSERT_TRUE(stage.loaded);
        StartedTask asking(stage.prompts.confirm(kDiscard));
        ASSERT_NE(stage.shown(u"promptTitle"_s), nullptr);
        EXPECT_EQ(textOf(stage.ui, u"promptTitle"_s), u"Discard changes?"_s);
        EXPECT_EQ(textOf(stage.ui, u"promptMessage"_s), u"Your unsaved changes to this note will be lost."_s);
        EXPECT_EQ(textOf(stage.ui, u"promptCancel"_s), u"Cancel"_s);
        EXPECT_EQ(textOf(stage.ui, u"promptConfirm"_s), u"Discard"_s);
        EXPECT_FALSE(asking.done());

        c.close(stage);
        ASSERT_TRUE(asking.waitDone());
        EXPECT_EQ(asking.value(), c.answer);
        EXPECT_TRUE(stage.allGone());
    }
}

TEST(Dialogs, ConfirmButtonIsDestructiveUnlessTheCallerTurnsItOff)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    StartedTask discarding(stage.prompts.confirm(kDiscard));
    QQuickItem *confirm = stage.shown(u"promptConfirm"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->property("fill").value<QColor>(), destructiveColor());
    // The card: at most 440 wide, centred.
    QQuickItem *card = stage.ui.find(u"promptTitle"_s)->parentItem();
    const QRectF box = card->mapRectToScene(card->boundingRect());
    EXPECT_NEAR(box.center().x(), 500, 1);
    // What is measured is the title's parent item, not the whole card, hence 440 - 48 = 392 as the
    // limit.
    EXPECT_LE(box.width(), 440 - 48);
    // The first prompt is finished before the second is asked, so the next lookup of
    // "promptConfirm" does not meet the old button.
    stage.ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(discarding.waitDone());

    ConfirmPrompt harmless = kDiscard;
    harmless.confirmLabel = u"Restore"_s;
    // This flag is what moves the fill from the destructive colour to the theme's accent.
    harmless.destructive = false;
    StartedTask restoring(stage.prompts.confirm(harmless));
    confirm = stage.shown(u"promptConfirm"_s);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->property("fill").value<QColor>(), OrvaneColors::dark().accent);
    stage.ui.click(confirm);
    ASSERT_TRUE(restoring.waitDone());
    EXPECT_EQ(restoring.value(), true);
}

TEST(Dialogs, InfoDialogHasOnlyOkAndCompletesWhenClosed)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    StartedTask telling(stage.prompts.info({.message = u"Nothing to export."_s, .title = u"Export"_s}));
    ASSERT_NE(stage.shown(u"promptTitle"_s), nullptr);
    EXPECT_EQ(textOf(stage.ui, u"promptConfirm"_s), u"OK"_s);
    // The Cancel item exists in a notice as well and is merely hidden, so its visibility is tested
    // rather than its absence.
    EXPECT_FALSE(stage.ui.find(u"promptCancel"_s)->isVisible());
    EXPECT_FALSE(telling.done());
    stage.ui.click(u"promptConfirm"_s);
    EXPECT_TRUE(telling.waitDone());
    EXPECT_TRUE(stage.allGone());
}

TEST(Dialogs, NameDialogShowsTheInitialTextAndAnswersItTrimmed)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    StartedTask naming(
        stage.prompts.name({.hint = u"Notebook name"_s, .title = u"Rename notebook"_s, .initial = u" Old "_s}));
    QQuickItem *field = stage.shown(u"promptNameField"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasActiveFocus()) << "the field takes the focus";
    EXPECT_EQ(field->property("text").toString(), u" Old "_s) << "shown unchanged";
    // Five counts both spaces of " Old ": trimming applies to the answer, not to the text being
    // edited.
    EXPECT_EQ(field->property("cursorPosition").toInt(), 5) << "caret at its end";
    EXPECT_EQ(textOf(stage.ui, u"promptConfirm"_s), u"Save"_s);
    EXPECT_FALSE(stage.ui.find(u"promptNameHint"_s)->isVisible());

    // Only spaces: neither Enter nor the button submits.
    field->setProperty("text", u"   "_s);
    stage.ui.keyClick(Qt::Key_Return);
    stage.ui.click(u"promptConfirm"_s);
    // Pending events have to run before checking that nothing was submitted; otherwise the
    // expectations below could pass too early.
    stage.ui.settle();
    EXPECT_FALSE(naming.done());
    EXPECT_EQ(stage.service()->count(), 1);
    ASSERT_TRUE(stage.object(u"promptDialog"_s)->property("visible").toBool());

    field->setProperty("text", QString());
    EXPECT_TRUE(stage.ui.find(u"promptNameHint"_s)->isVisible()) << "the hint shows while empty";
    stage.ui.click(field);
    stage.ui.typeText(u"  Work  "_s);
    // Key_Enter is the keypad key, while Key_Return above is the main one, so both are covered.
    // The typed "  Work  " comes back as "Work".
    stage.ui.keyClick(Qt::Key_Enter);
    ASSERT_TRUE(naming.waitDone());
    EXPECT_EQ(naming.value(), std::optional<QString>(u"Work"_s));
}

TEST(Dialogs, NameDialogCancelledOrDismissedAnswersNothing)
{
    // A name prompt has no counterpart to a confirmation's false: Cancel and Escape both give an
    // empty optional.
    for (const bool escape : {false, true}) {
        PromptStage stage;
        ASSERT_TRUE(stage.loaded);
        StartedTask naming(stage.prompts.name({.hint = u"Folder name"_s, .title = u"New folder"_s,
                                               .confirmLabel = u"Create"_s}));
        ASSERT_NE(stage.shown(u"promptNameField"_s), nullptr);
        EXPECT_EQ(textOf(stage.ui, u"promptConfirm"_s), u"Create"_s);
        // Typed without clicking first, which relies on the field having taken the focus. It also
        // puts a valid name in the field, so an empty answer proves that the text was dropped.
        stage.ui.typeText(u"Drafts"_s);
        if (escape)
            stage.ui.keyClick(Qt::Key_Escape);
        else
            stage.ui.click(u"promptCancel"_s);
        ASSERT_TRUE(naming.waitDone());
        EXPECT_EQ(naming.value(), std::nullopt);
    }
}

TEST(Dialogs, NewerPromptsOpenAboveOlderOnesAndAnswerInTheirOwnOrder)
{
    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    StartedTask first(stage.prompts.confirm(kDiscard));
    ASSERT_NE(stage.shown(u"promptTitle"_s), nullptr);
    // Asked while the first is still unanswered, so the service holds two requests and top() is
    // the newer one.
    StartedTask second(stage.prompts.info({.message = u"Second"_s, .title = u"Later"_s}));
    ASSERT_NE(stage.shown(u"promptTitle"_s), nullptr);
    EXPECT_EQ(stage.service()->count(), 2);
    // Both dialogs use the same object names, so the upper one is identified through its request
    // and not by looking up an item.
    EXPECT_EQ(qobject_cast<DialogRequest *>(stage.service()->top())->title(), u"Later"_s);

    stage.ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(second.waitDone());
    EXPECT_FALSE(first.done()) << "Escape closes the top one only";
    stage.ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(first.waitDone());
    EXPECT_EQ(first.value(), std::nullopt);
}

TEST(Dialogs, WithoutAHostOrWhenTheHostGoesEveryQuestionIsDismissed)
{
    HostedPrompts prompts;
    // A host left alive elsewhere in the process could show the prompt, and the immediate
    // dismissal checked here would not happen.
    if (PromptService::current())
        GTEST_SKIP() << "another host is alive";
    StartedTask early(prompts.confirm(kDiscard));
    // Uses done() rather than waitDone(), because the answer must be there without any further
    // event processing.
    EXPECT_TRUE(early.done()) << "answered at once before the interface exists";
    EXPECT_EQ(early.value(), std::nullopt);

    // Declared outside the block so that the task outlives the stage, whose destruction is what
    // has to answer it.
    std::unique_ptr<StartedTask<std::optional<bool>>> open;
    {
        PromptStage stage;
        ASSERT_TRUE(stage.loaded);
        open = std::make_unique<StartedTask<std::optional<bool>>>(stage.prompts.confirm(kDiscard));
        // The prompt must be on show before the block ends, so that the case covers a host closing
        // an open dialog and not one that never appeared.
        ASSERT_NE(stage.shown(u"promptTitle"_s), nullptr);
    }
    ASSERT_TRUE(open->waitDone()) << "a host that goes away answers what is open";
    EXPECT_EQ(open->value(), std::nullopt);
}

class DialogsFiles : public TempDirTest
{
};

TEST_F(DialogsFiles, FileDialogsAnswerTheChosenLocalPathOrNothing)
{
    const QString chosen = path(u"note.md"_s);
    // The file has to exist, since a dialog in ExistingFile mode accepts only names that are
    // really there.
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Waits until exactly one request is open and shown. Null stands for a timeout as well as for
    // a top request of another kind, so callers assert on the result before using it.
    const auto openDialog = [](PromptStage &stage) -> QFileDialog * {
        if (!QTest::qWaitFor([&] { return stage.service()->count() == 1 && stage.service()->allShown(); }, 3000))
            return nullptr;
        auto *request = qobject_cast<FileDialogRequest *>(stage.service()->top());
        return request ? request->dialog() : nullptr;
    };

    PromptStage stage;
    ASSERT_TRUE(stage.loaded);
    StartedTask opening(stage.prompts.fileDialog(
        {.kind = FileDialogKind::openFile, .title = u"Import"_s, .nameFilters = {u"Markdown (*.md)"_s}}));
    QFileDialog *dialog = openDialog(stage);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), u"Import"_s);
    EXPECT_EQ(dialog->nameFilters(), QStringList{u"Markdown (*.md)"_s});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), stage.ui.window()) << "over the app's window";
    dialog->selectFile(chosen);
    // QFileDialog redeclares accept() as protected, so the call goes through the QDialog base,
    // where it is public; being virtual, it still runs the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_TRUE(opening.waitDone());
    EXPECT_EQ(opening.value(), std::optional<QString>(chosen));
    EXPECT_TRUE(stage.allGone());

    StartedTask saving(stage.prompts.fileDialog(
        {.kind = FileDialogKind::saveFile, .title = u"Export"_s, .suggestedName = u"../Notes.zip"_s}));
    dialog = openDialog(stage);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    auto *request = qobject_cast<FileDialogRequest *>(stage.service()->top());
    EXPECT_EQ(request->proposedFile().fileName(), u"Notes.zip"_s) << "a suggested name picks no folder";
    // Rejecting gives no value even though a name was suggested: the suggestion never counts as a
    // choice.
    dialog->reject();
    ASSERT_TRUE(saving.waitDone());
    EXPECT_EQ(saving.value(), std::nullopt);

    StartedTask picking(stage.prompts.fileDialog({.kind = FileDialogKind::directory, .title = u"Export to"_s}));
    dialog = openDialog(stage);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    dialog->setDirectory(path(u"."_s));
    dialog->selectFile(path(u"."_s));
    static_cast<QDialog *>(dialog)->accept();
    ASSERT_TRUE(picking.waitDone());
    // cleanPath() removes a trailing "/." from the expected path, because the dialog answers with
    // the plain folder.
    EXPECT_EQ(picking.value(), std::optional<QString>(QDir::cleanPath(path(u"."_s))));
}
