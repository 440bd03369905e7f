// Opening notes, captures and settings screens in either layout, and the question before unsaved
// changes of the in-pane editor are dropped.

#include "router/navigation_actions.h"

#include "core/widgets/prompts.h"
#include "features/capture/capture_in_pane_controller.h"
#include "router/pane_layout.h"

#include "support/sync_wait.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// A state container with scripted prompts and a recording router, in the wide or narrow layout.
struct Navigation {
    // The container takes the fakes through pointers to their interfaces, while the members keep
    // the concrete types for scripting and inspection. Members are initialised in the order of
    // their declaration, so prompts and router have to stay declared before container.
    explicit Navigation(bool wide)
        : prompts(std::make_shared<FakePrompts>())
        , router(std::make_shared<RecordingRouter>())
        , container({promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
                     routerProvider.overrideWithValue(std::shared_ptr<Router>(router))})
    {
        // A width of 839 gives the narrow layout, where screens are pushed as routes, and 1000
        // gives the wide one, where they open in the pane.
        container.notifier(windowWidthProvider).setState(wide ? 1000 : 839);
    }

    /// The in-pane editor of note `id` with unsaved changes.
    void editWithChanges(const QString &id)
    {
        // The four settings belong together: the guard looks at the pane mode and the dirty flag,
        // while the draft is stored under the note's id, so tests can tell whether it was dropped.
        container.notifier(selectedNoteProvider).setState(id);
        container.notifier(paneModeProvider).setState(PaneMode::edit);
        container.notifier(editorDraftProvider).put(id, EditorDraft{.body = u"unsaved"_s});
        container.notifier(editorDirtyProvider).setState(true);
    }

    std::shared_ptr<FakePrompts> prompts;
    std::shared_ptr<RecordingRouter> router;
    ProviderContainer container;
};

/// Prompts whose confirm dialog stays open a while and then answers "Discard".
class SlowConfirm final : public Prompts
{
public:
    QCoro::Task<std::optional<bool>> confirm(ConfirmPrompt) override
    {
        // Counted before the first suspension, so a question counts as asked as soon as it opens,
        // not once it is answered.
        ++asked;
        auto waiting = QCoro::sleepFor(std::chrono::milliseconds(20));
        // The suspension gives a test time to destroy the asking view while the question is open.
        // The answer needs a running event loop, which syncWait provides.
        co_await waiting;
        co_return true;
    }
    // The prompts from here on complete at once with an empty result; they exist only to satisfy
    // the interface.
    QCoro::Task<void> info(InfoPrompt) override { co_return; }
    QCoro::Task<std::optional<QString>> name(NamePrompt) override { co_return std::nullopt; }
    QCoro::Task<void> sheetMenu(SheetMenuPrompt) override { co_return; }
    QCoro::Task<QVariant> sideFlyout(SideFlyoutPrompt) override { co_return QVariant(); }
    QCoro::Task<std::optional<QString>> fileDialog(FileDialogPrompt) override { co_return std::nullopt; }

    int asked = 0;
};

} // namespace

TEST(NavActions, InTheNarrowLayoutNotesCapturesAndSettingsArePushedAndTheOrderIsKept)
{
    Navigation nav(false);
    // The id contains a space on purpose: the route must carry it as %20, while the navigation
    // order keeps the plain text.
    syncWait(openNote(nav.container, u"n 2"_s, {u"n1"_s, u"n 2"_s}));
    openCapture(nav.container, NewNoteTarget{.notebookId = u"b"_s});
    syncWait(openSettingsPane(nav.container, SettingsPane::general));
    // The last argument asks for the pane to be stacked on the open ones. In the narrow layout
    // both forms end as a push.
    syncWait(openSettingsPane(nav.container, SettingsPane::changePassword, true));

    EXPECT_EQ(nav.router->calls(), (QStringList{u"push /note/n%202"_s, u"push /capture"_s,
                                                u"push /settings/general"_s, u"push /account/change-password"_s}));
    // Entry 1 is the capture. Its target travels as the payload and does not show in the location.
    EXPECT_EQ(nav.router->log().at(1).extra.value<NewNoteTarget>(), NewNoteTarget{.notebookId = u"b"_s});
    EXPECT_EQ(nav.container.read(noteNavOrderProvider), (QStringList{u"n1"_s, u"n 2"_s}));
    EXPECT_EQ(nav.container.read(selectedNoteProvider), std::nullopt) << "the pane state is left alone";
    EXPECT_TRUE(nav.container.read(settingsPaneProvider).isEmpty());
    EXPECT_FALSE(nav.container.read(captureInPaneProvider).has_value());
    EXPECT_TRUE(nav.prompts->confirms().isEmpty());
}

TEST(NavActions, EverySettingsPaneHasItsOwnRoute)
{
    const QStringList routes{u"/settings/general"_s, u"/settings/account"_s, u"/settings/ai"_s,
                             u"/settings/capture"_s, u"/settings/feedback"_s, u"/settings/about"_s,
                             u"/account/change-password"_s, u"/settings/prompts"_s, u"/settings/trash"_s};
    QStringList got;
    // The list is compared in the enum's order, so adding or moving a pane needs the same change
    // in the expected routes.
    for (SettingsPane pane : enumValues<SettingsPane>())
        got << settingsPaneRoute(pane);
    EXPECT_EQ(got, routes);
}

TEST(NavActions, OpeningANoteInThePaneClearsWhatThePaneHeld)
{
    Navigation nav(true);
    nav.container.notifier(captureInPaneProvider).reopen();
    nav.container.notifier(composeTargetProvider).setState(ComposeTarget{.notebookId = u"b"_s});
    // A new note has no id yet, so its draft key is built from no note id and the notebook. The
    // key must match the compose target set above for the draft to be dropped with it.
    nav.container.notifier(editorDraftProvider).put(composeDraftKey(std::nullopt, u"b"_s), EditorDraft{});
    nav.container.notifier(paneModeProvider).setState(PaneMode::versionHistory);

    syncWait(openNote(nav.container, u"n2"_s, {u"n1"_s, u"n2"_s}));

    // In the wide layout the note opens through pane state alone, without touching the router.
    EXPECT_TRUE(nav.router->calls().isEmpty());
    EXPECT_TRUE(nav.prompts->confirms().isEmpty()) << "a new note without changes asks nothing";
    EXPECT_FALSE(nav.container.read(captureInPaneProvider).has_value());
    EXPECT_FALSE(nav.container.read(composeTargetProvider).has_value());
    EXPECT_TRUE(nav.container.read(editorDraftProvider).isEmpty());
    EXPECT_EQ(nav.container.read(paneModeProvider), PaneMode::read);
    EXPECT_EQ(nav.container.read(selectedNoteProvider), u"n2"_s);
    EXPECT_EQ(nav.container.read(noteNavOrderProvider), (QStringList{u"n1"_s, u"n2"_s}));
}

TEST(NavActions, DecliningTheGuardLeavesEverythingButTheOrderAsItWas)
{
    // Cancel answers false and Escape gives no answer; the guard must treat both as a refusal.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        SCOPED_TRACE(answer ? "Cancel" : "Escape");
        Navigation nav(true);
        nav.editWithChanges(u"n1"_s);
        nav.container.notifier(settingsPaneProvider).open(SettingsPane::general);
        // Opening and clearing leaves the settings stack empty, so the later check shows that the
        // refused call did not add a pane.
        nav.container.notifier(settingsPaneProvider).clear();
        // Two answers are queued, since opening the note and opening the settings each ask once.
        // The first refusal leaves the editor dirty, so the second call has to ask again.
        nav.prompts->answerConfirm(answer);
        nav.prompts->answerConfirm(answer);

        syncWait(openNote(nav.container, u"n2"_s, {u"n1"_s, u"n2"_s, u"n3"_s}));
        syncWait(openSettingsPane(nav.container, SettingsPane::about));

        ASSERT_EQ(nav.prompts->confirms().size(), 2);
        const ConfirmPrompt &asked = nav.prompts->confirms().first();
        EXPECT_EQ(asked.title, u"Discard changes?"_s);
        EXPECT_EQ(asked.message, u"Your unsaved changes to this note will be lost."_s);
        EXPECT_EQ(asked.confirmLabel, u"Discard"_s);
        EXPECT_TRUE(asked.destructive);
        EXPECT_EQ(nav.container.read(selectedNoteProvider), u"n1"_s);
        EXPECT_EQ(nav.container.read(paneModeProvider), PaneMode::edit);
        EXPECT_TRUE(nav.container.read(editorDirtyProvider));
        // The draft's text is checked as well, because a refusal must not cost the user the edit.
        EXPECT_EQ(nav.container.read(editorDraftProvider).value(u"n1"_s).body, u"unsaved"_s);
        EXPECT_TRUE(nav.container.read(settingsPaneProvider).isEmpty());
        EXPECT_EQ(nav.container.read(noteNavOrderProvider), (QStringList{u"n1"_s, u"n2"_s, u"n3"_s}))
            << "the order is set before the question";
    }
}

TEST(NavActions, ChoosingDiscardDropsTheDraftAndShowsTheNote)
{
    Navigation nav(true);
    nav.editWithChanges(u"n1"_s);
    nav.prompts->answerConfirm(true);

    // The order is empty here, as this test is about the draft: agreeing must remove it along with
    // the dirty flag before the new note shows.
    syncWait(openNote(nav.container, u"n2"_s, {}));

    EXPECT_EQ(nav.prompts->confirms().size(), 1);
    EXPECT_EQ(nav.container.read(selectedNoteProvider), u"n2"_s);
    EXPECT_EQ(nav.container.read(paneModeProvider), PaneMode::read);
    EXPECT_FALSE(nav.container.read(editorDirtyProvider));
    EXPECT_FALSE(nav.container.read(editorDraftProvider).contains(u"n1"_s));
}

TEST(NavActions, TheGuardAsksOnlyAboutUnsavedChangesOfAnEditor)
{
    struct Case {
        const char *name;
        PaneMode mode;
        bool compose;
        bool dirty;
        bool asks;
    };
    // The guard asks when the dirty flag is set and an editor is showing, either in edit mode or
    // with a compose target. A new note counts even though the pane mode is read, and the flag
    // alone is not enough.
    const Case cases[] = {
        {"an editor without changes", PaneMode::edit, false, false, false},
        {"a dirty flag left over in read mode", PaneMode::read, false, true, false},
        {"a new note with changes", PaneMode::read, true, true, true},
        {"an edited note with changes", PaneMode::edit, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Navigation nav(true);
        nav.container.notifier(paneModeProvider).setState(c.mode);
        if (c.compose)
            nav.container.notifier(composeTargetProvider).setState(ComposeTarget{});
        nav.container.notifier(editorDirtyProvider).setState(c.dirty);
        // An answer is queued even where none should be needed. The result is true in each case,
        // so the number of questions is what tells the cases apart.
        nav.prompts->answerConfirm(true);
        EXPECT_TRUE(syncWait(confirmDiscardPaneChanges(nav.container)));
        EXPECT_EQ(nav.prompts->confirms().size(), c.asks ? 1 : 0);
    }
}

TEST(NavActions, AViewThatWentWhileAskedChangesNothing)
{
    // The scripted prompts of Navigation are replaced by slow ones, so that something can happen
    // between question and answer.
    auto prompts = std::make_shared<SlowConfirm>();
    ProviderContainer container({promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts))});
    container.notifier(windowWidthProvider).setState(1000);
    container.notifier(selectedNoteProvider).setState(u"n1"_s);
    container.notifier(paneModeProvider).setState(PaneMode::edit);
    container.notifier(editorDirtyProvider).setState(true);

    auto view = std::make_unique<QObject>();
    // The task runs up to the open question before control returns here. The last argument is the
    // object on whose behalf the note is opened.
    auto opening = openNote(container, u"n2"_s, {}, view.get());
    auto stillHere = std::make_unique<QObject>();
    // The flag is still dirty because the first question has no answer yet, so this call asks a
    // second question. Its own context stays alive, which makes it the counterpart of the first
    // call.
    auto settings = openSettingsPane(container, SettingsPane::about, false, stillHere.get());
    // The view goes while both questions are open. The first call later gets "Discard" as its
    // answer but must not act on it.
    view.reset();
    syncWait(std::move(opening));
    EXPECT_EQ(container.read(selectedNoteProvider), u"n1"_s);
    EXPECT_EQ(container.read(paneModeProvider), PaneMode::edit);

    syncWait(std::move(settings));
    EXPECT_EQ(prompts->asked, 2);
    EXPECT_EQ(container.read(settingsPaneProvider), QList<SettingsPane>{SettingsPane::about});
    // The second call's view still exists, so its answer counts: the changes are discarded and the
    // pane opens.
    EXPECT_FALSE(container.read(editorDirtyProvider));
}

TEST(NavActions, ACaptureInThePaneSetsTheNewNoteAsideWithoutAsking)
{
    Navigation nav(true);
    nav.editWithChanges(u"n1"_s);
    nav.container.notifier(composeTargetProvider).setState(ComposeTarget{.notebookId = u"b"_s});
    // A second draft next to that of n1, stored under the new note's key. Both must survive, which
    // is why their number is checked below.
    nav.container.notifier(editorDraftProvider).put(composeDraftKey(std::nullopt, u"b"_s), EditorDraft{});
    const NewNoteTarget target{.regenerateNoteId = u"n1"_s, .style = NoteStyle::prose};

    // Called without waiting and with no answer scripted, because a capture asks nothing.
    openCapture(nav.container, target);

    EXPECT_TRUE(nav.prompts->confirms().isEmpty());
    EXPECT_TRUE(nav.router->calls().isEmpty());
    const auto request = nav.container.read(captureInPaneProvider);
    ASSERT_TRUE(request.has_value());
    EXPECT_FALSE(request->reopen);
    EXPECT_EQ(request->target, target);
    // Only the compose target is cleared. The drafts, the edit mode and the dirty flag stay, so
    // the unsaved work is still there after the capture.
    EXPECT_FALSE(nav.container.read(composeTargetProvider).has_value());
    EXPECT_EQ(nav.container.read(editorDraftProvider).size(), 2) << "both drafts stay";
    EXPECT_EQ(nav.container.read(paneModeProvider), PaneMode::edit);
    EXPECT_TRUE(nav.container.read(editorDirtyProvider));
}

TEST(NavActions, SettingsPanesReplaceTheStackOrStackWithoutAsking)
{
    Navigation nav(true);
    nav.container.notifier(captureInPaneProvider).reopen();
    // Without the stacking argument the pane replaces the whole settings stack. It also closes the
    // capture in the pane, and asks nothing because no changes are unsaved.
    syncWait(openSettingsPane(nav.container, SettingsPane::general));
    EXPECT_FALSE(nav.container.read(captureInPaneProvider).has_value());
    syncWait(openSettingsPane(nav.container, SettingsPane::trash, true));
    EXPECT_EQ(nav.container.read(settingsPaneProvider), (QList<SettingsPane>{SettingsPane::general, SettingsPane::trash}));

    // A pushed pane asks nothing, even over unsaved changes.
    nav.editWithChanges(u"n1"_s);
    // The stack is now general, trash and changePassword. Stacking leaves the editor's changes
    // untouched, so there is nothing to confirm.
    syncWait(openSettingsPane(nav.container, SettingsPane::changePassword, true));
    EXPECT_TRUE(nav.prompts->confirms().isEmpty());
    EXPECT_EQ(nav.container.read(settingsPaneProvider).size(), 3);

    // Replacing the stack over unsaved changes does ask, so the answer has to be queued before the
    // call.
    nav.prompts->answerConfirm(true);
    syncWait(openSettingsPane(nav.container, SettingsPane::capture));
    EXPECT_EQ(nav.prompts->confirms().size(), 1);
    // The three stacked panes give way to the single new one, and agreeing has dropped the draft
    // and the dirty flag.
    EXPECT_EQ(nav.container.read(settingsPaneProvider), QList<SettingsPane>{SettingsPane::capture});
    EXPECT_FALSE(nav.container.read(editorDirtyProvider));
    EXPECT_TRUE(nav.container.read(editorDraftProvider).isEmpty());
    EXPECT_TRUE(nav.router->calls().isEmpty());
}
