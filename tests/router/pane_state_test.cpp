// The pane state of the two-pane layout: the providers' operations, the layout numbers, the
// bottom inset of lists and dropping the in-pane editor's unsaved work.

#include "router/pane_layout.h"
#include "router/pane_state.h"

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_store.h"
#include "features/capture/capture_providers.h"
#include "platform/audio/recorder_provider.h"

#include "support/fake_recorder.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Each call of the factory makes its own FakeRecorder. The tests that set capture state pass this
// override so that no real recorder is made.
Override fakeRecorders()
{
    return recorderFactoryProvider.overrideWithValue(
        RecorderFactory([] { return std::static_pointer_cast<Recorder>(std::make_shared<FakeRecorder>()); }));
}

} // namespace

TEST(PaneState, EveryProviderStartsEmptyForTheRun)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(selectedNoteProvider), std::nullopt);
    EXPECT_EQ(container.read(paneModeProvider), PaneMode::read);
    EXPECT_EQ(container.read(composeTargetProvider), std::nullopt);
    EXPECT_FALSE(container.read(editorDirtyProvider));
    EXPECT_TRUE(container.read(editorDraftProvider).isEmpty());
    EXPECT_EQ(container.read(openEditorsProvider), 0);
    EXPECT_TRUE(container.read(noteNavOrderProvider).isEmpty());
    EXPECT_TRUE(container.read(settingsPaneProvider).isEmpty());
}

TEST(PaneState, TheSettingsStackPublishesANewListForEachOperation)
{
    ProviderContainer container;
    QList<QList<SettingsPane>> published;
    // listen() reports changes only, not the value held when it is called, so the list stays empty
    // until an operation publishes.
    auto sub = container.listen(settingsPaneProvider, [&](const QList<SettingsPane> &panes) { published << panes; });
    auto &stack = container.notifier(settingsPaneProvider);

    stack.pop();
    EXPECT_TRUE(published.isEmpty()) << "popping an empty stack publishes nothing";
    stack.open(SettingsPane::general);
    stack.push(SettingsPane::trash);
    const QList<SettingsPane> before = container.read(settingsPaneProvider);
    // open() starts the stack over where push() adds to it: {general, trash} becomes {capture},
    // not three entries.
    stack.open(SettingsPane::capture);
    EXPECT_EQ(before, (QList<SettingsPane>{SettingsPane::general, SettingsPane::trash}))
        << "a value once published never changes";
    stack.push(SettingsPane::prompts);
    // Three pops meet two entries. The first leaves {capture}, the second the empty list, and the
    // third, like the clear() after it, finds nothing to remove and publishes nothing.
    stack.pop();
    stack.pop();
    stack.pop();
    stack.clear();

    const QList<QList<SettingsPane>> expected{
        {SettingsPane::general},
        {SettingsPane::general, SettingsPane::trash},
        {SettingsPane::capture},
        {SettingsPane::capture, SettingsPane::prompts},
        {SettingsPane::capture},
        {},
    };
    EXPECT_EQ(published, expected);
}

TEST(PaneState, TheOpenEditorCountNeverGoesBelowZero)
{
    ProviderContainer container;
    auto &editors = container.notifier(openEditorsProvider);
    // An exit with no entry before it is dropped, not counted as -1. Otherwise the two entries and
    // one exit that follow would end at 0 instead of 1.
    editors.exited();
    EXPECT_EQ(container.read(openEditorsProvider), 0);
    editors.entered();
    editors.entered();
    editors.exited();
    EXPECT_EQ(container.read(openEditorsProvider), 1);
    editors.exited();
    editors.exited();
    EXPECT_EQ(container.read(openEditorsProvider), 0);
}

TEST(PaneState, DraftsArePutAndClearedByKeyAndTheComposeTargetClears)
{
    ProviderContainer container;
    int published = 0;
    // Counts publications of the whole map. The three puts bring it to 3, and clearing a missing
    // key must leave it there.
    auto sub = container.listen(editorDraftProvider, [&](const EditorDrafts &) { ++published; });
    auto &drafts = container.notifier(editorDraftProvider);

    const EditorDraft first{.body = u"Body"_s, .selection = {2, 4}, .title = u"Title"_s};
    drafts.put(u"n1"_s, first);
    const EditorDrafts afterFirst = container.read(editorDraftProvider);
    drafts.put(u"n1"_s, EditorDraft{.body = u"Longer body"_s, .title = u"Title"_s});
    drafts.put(composeDraftKey(), EditorDraft{.title = u"New"_s});
    EXPECT_EQ(afterFirst.value(u"n1"_s), first) << "a put replaces the draft in a new map";
    EXPECT_EQ(container.read(editorDraftProvider).value(u"n1"_s).body, u"Longer body"_s);
    EXPECT_EQ(container.read(editorDraftProvider).size(), 2);

    drafts.clear(u"missing"_s);
    EXPECT_EQ(published, 3) << "clearing a key that has no draft publishes nothing";
    drafts.clear(u"n1"_s);
    EXPECT_EQ(container.read(editorDraftProvider).keys(), QStringList{u"compose:/"_s});

    // A target is set first so that clear() has something to remove; the starting value is empty
    // as well and would pass without it.
    container.notifier(composeTargetProvider).setState(ComposeTarget{.folderId = u"f"_s, .notebookId = u"b"_s});
    container.notifier(composeTargetProvider).clear();
    EXPECT_EQ(container.read(composeTargetProvider), std::nullopt);
}

TEST(PaneState, ComposeDraftKeysNameTheNotebookThenTheFolder)
{
    // An absent part is left blank but the slash stays, so a notebook alone gives
    // compose:notebook/ and a folder alone gives compose:/f, and the two cannot be confused. The
    // arguments come the other way round from the key, folder first.
    EXPECT_EQ(composeDraftKey(), u"compose:/"_s);
    EXPECT_EQ(composeDraftKey(u"folder"_s, u"notebook"_s), u"compose:notebook/folder"_s);
    EXPECT_EQ(composeDraftKey(std::nullopt, u"notebook"_s), u"compose:notebook/"_s);
    EXPECT_EQ(composeDraftKey(ComposeTarget{.folderId = u"f"_s}), u"compose:/f"_s);
}

TEST(PaneState, LayoutNumbersFollowTheWindowWidth)
{
    EXPECT_FALSE(isExpandedWidth(839));
    EXPECT_TRUE(isExpandedWidth(840));

    struct Case {
        double window;
        double listColumn;
        double paneLeft;
    };
    // The column is 320 at 900, 330 at 1000 and 400 at both 1300 and 1600, so it stops growing
    // with the window. Above the threshold the pane begins 69 past the column: 320 + 69 = 389, 330
    // + 69 = 399, 400 + 69 = 469.
    const Case cases[] = {{839, 320, 0}, {900, 320, 389}, {1000, 330, 399}, {1300, 400, 469}, {1600, 400, 469}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        // A paneLeft of 0 marks a window too narrow for two panes; the listColumn of that row is
        // not compared.
        if (c.paneLeft > 0) {
            EXPECT_NEAR(listColumnWidth(c.window), c.listColumn, 1e-9);
        }
        EXPECT_NEAR(readingPaneLeft(c.window), c.paneLeft, 1e-9);
    }

    // The expanded measure depends on the width passed in, 880 at 1000 and 1040 at 1400. The other
    // layout gets 600 even at 1400.
    EXPECT_NEAR(readingMeasure(true, 1000), 880, 1e-9);
    EXPECT_NEAR(readingMeasure(true, 1400), 1040, 1e-9);
    EXPECT_NEAR(readingMeasure(false, 1400), 600, 1e-9);
}

TEST(PaneState, TheLayoutIsTheShellsWhileOneShowsAndTheWindowsOtherwise)
{
    ProviderContainer container;
    // Counts changes of the derived flag, not of the width. Of the three widths set below, 1000
    // turns it on, 1200 changes nothing and 839 turns it off, which makes 2.
    int flips = 0;
    auto sub = container.listen(isExpandedProvider, [&](bool) { ++flips; });
    EXPECT_FALSE(isExpanded(container)) << "nothing is known before the window reports its width";

    container.notifier(windowWidthProvider).setState(1000);
    EXPECT_TRUE(isExpanded(container));
    EXPECT_NEAR(readingPaneLeft(container), 399, 1e-9);
    EXPECT_NEAR(readingMeasure(container, 1000), 880, 1e-9);
    container.notifier(windowWidthProvider).setState(1200);
    container.notifier(windowWidthProvider).setState(839);
    EXPECT_FALSE(isExpanded(container));
    EXPECT_NEAR(readingMeasure(container, 1000), 600, 1e-9);
    EXPECT_EQ(flips, 2) << "watchers hear of the layout only when it flips";

    // The window is still 839 wide, which alone means one pane, so the true here can only come
    // from the shell scope. Clearing the scope hands the answer back to the window.
    container.notifier(shellScopeProvider).setState(ShellScope{true});
    EXPECT_TRUE(isExpanded(container));
    container.notifier(shellScopeProvider).setState(std::nullopt);
    EXPECT_FALSE(isExpanded(container));
}

TEST(PaneState, ListsLeaveRoomForThePlayerAndTheCaptureMiniBar)
{
    struct Case {
        const char *name;
        bool player;
        std::optional<CaptureStage> stage;
        bool captureScreen;
        bool captureInPane;
        bool includeCapture;
        bool miniBar;
        int inset;
    };
    // Each bar floating over a list takes 64, so the player and the mini bar together give 128.
    // The mini bar needs a capture under way, with neither the capture screen open nor the capture
    // in the pane; preparing, done and error show none. includeCapture affects the inset alone: in
    // the row for the two-pane lists the mini bar is visible and still adds nothing.
    const Case cases[] = {
        {"nothing floats", false, std::nullopt, false, false, true, false, 0},
        {"the player alone", true, std::nullopt, false, false, true, false, 64},
        {"player and a recording behind the library", true, CaptureStage::recording, false, false, true, true, 128},
        {"a capture processing, no player", false, CaptureStage::transcribing, false, false, true, true, 64},
        {"the two-pane lists leave out the mini bar", true, CaptureStage::recording, false, false, false, true, 64},
        {"the capture screen is open", true, CaptureStage::recording, true, false, true, false, 64},
        {"the capture shows in the pane", true, CaptureStage::saving, false, true, true, false, 64},
        {"a finished capture", false, CaptureStage::done, false, false, true, false, 0},
        {"a failed capture", false, CaptureStage::error, false, false, true, false, 0},
        {"a capture preparing", false, CaptureStage::preparing, false, false, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new container for each row, so no stage or flag carries over from the row before.
        ProviderContainer container({fakeRecorders(), notePlayerBarShownProvider.overrideWithValue(c.player)});
        if (c.stage) {
            CaptureState state;
            state.stage = *c.stage;
            container.notifier(captureControllerProvider).setState(state);
        }
        container.notifier(captureScreenActiveProvider).setState(c.captureScreen);
        if (c.captureInPane)
            container.notifier(captureInPaneProvider).reopen();
        EXPECT_EQ(captureMiniBarVisible(container), c.miniBar);
        EXPECT_EQ(bottomBarsInset(container, c.includeCapture), c.inset);
    }
}

TEST(PaneState, TheInsetFollowsTheCaptureAsItGoesOn)
{
    ProviderContainer container({fakeRecorders()});
    QList<int> insets;
    // Unlike listen(), watch() also hands over the value at the start, which is the leading 0 in
    // the expected list. After that recording gives 64, encoding gives 64 again and is not
    // reported, and opening the capture screen gives 0.
    auto sub = container.watch(bottomBarsInsetProvider(true), [&](int inset) { insets << inset; });
    CaptureState state;
    state.stage = CaptureStage::recording;
    container.notifier(captureControllerProvider).setState(state);
    // Gives the event loop a turn, so the watcher can hear of one state before the next is set.
    QTest::qWait(0);
    state.stage = CaptureStage::encoding;
    container.notifier(captureControllerProvider).setState(state);
    QTest::qWait(0);
    container.notifier(captureScreenActiveProvider).setState(true);
    QTest::qWait(0);
    EXPECT_EQ(insets, (QList<int>{0, 64, 0}));
}

// Runs the discard against the real attachment store, on folders inside the test's temporary
// directory, so the tests can look for the files themselves. The roots are static state of
// AppFolders and would outlive the test, hence the reset in TearDown().
class PaneStateDiscard : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char *folder : {"data", "support", "temp"})
            QDir().mkpath(path(QString::fromLatin1(folder)));
        AppFolders::setRootsForTesting(path(u"data"_s), path(u"support"_s), path(u"temp"_s));
    }
    void TearDown() override { AppFolders::resetRootsForTesting(); }

    // Writes an attachment file and returns its record in the form a draft carries. syncWait()
    // holds until the write is done, so a later check that the file is gone means it was deleted.
    StagedAttachment stage()
    {
        const QString id = AttachmentStore::mintId();
        // The length covers 1 byte for the escape and 14 for the text after it. The escape ends
        // before P, which is not a hex digit.
        const QByteArray bytes("\x89PNG not really", 15);
        syncWait(AttachmentStore::write(id, u"png"_s, bytes));
        return {bytes.size(), u"png"_s, id};
    }
};

TEST_F(PaneStateDiscard, WithNeitherComposeNorSelectionOnlyTheFlagIsCleared)
{
    ProviderContainer container;
    container.notifier(editorDraftProvider).put(u"n1"_s, EditorDraft{.title = u"Kept"_s});
    container.notifier(editorDraftProvider).put(composeDraftKey(), EditorDraft{.title = u"Kept too"_s});
    container.notifier(editorDirtyProvider).setState(true);

    // With no compose target and no selected note there is no draft to pick, so both stay. That
    // includes the one under composeDraftKey(): a missing target is not treated as a target
    // without notebook and folder.
    discardPaneEditorSession(container);

    EXPECT_FALSE(container.read(editorDirtyProvider));
    EXPECT_EQ(container.read(editorDraftProvider).size(), 2);
}

TEST_F(PaneStateDiscard, TheComposeDraftGoesBeforeTheSelectedNotesAndTakesItsFilesAlong)
{
    ProviderContainer container;
    const StagedAttachment composed = stage();
    const StagedAttachment edited = stage();
    const ComposeTarget target{.folderId = u"f"_s, .notebookId = u"b"_s};
    // A compose target and a selected note are both set, each with a draft and a file of its own,
    // so the first discard has to choose between them.
    container.notifier(composeTargetProvider).setState(target);
    container.notifier(selectedNoteProvider).setState(u"n1"_s);
    container.notifier(editorDraftProvider).put(composeDraftKey(target), EditorDraft{.attachments = {composed}});
    container.notifier(editorDraftProvider).put(u"n1"_s, EditorDraft{.attachments = {edited}});
    container.notifier(editorDirtyProvider).setState(true);

    discardPaneEditorSession(container);
    syncWait(AttachmentStore::discard({}));  // behind the discard that was queued

    EXPECT_EQ(container.read(editorDraftProvider).keys(), QStringList{u"n1"_s});
    EXPECT_FALSE(container.read(editorDirtyProvider));
    EXPECT_FALSE(QFile::exists(attachmentFilePath(composed.id, composed.ext)));
    EXPECT_TRUE(QFile::exists(attachmentFilePath(edited.id, edited.ext)));

    // Without the compose target the same call falls through to the selected note. The dirty flag
    // is already false from the first discard, so dropping the draft does not depend on it.
    container.notifier(composeTargetProvider).clear();
    discardPaneEditorSession(container);
    syncWait(AttachmentStore::discard({}));
    EXPECT_TRUE(container.read(editorDraftProvider).isEmpty());
    EXPECT_FALSE(QFile::exists(attachmentFilePath(edited.id, edited.ext)));
}
