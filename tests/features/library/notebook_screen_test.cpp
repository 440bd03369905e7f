// The notebook screen's model over a real store: titles and search text per level, the rows with
// their counts, the note and folder menus and their actions (trash with Undo, folder delete with
// its question, a new folder), dropping a note onto a folder with Undo, the sort menu, the
// notebook menu, and the manual order run (begin, presets, cancel, done).

#include "features/library/notebook_screen_model.h"

#include "core/app/launch_preferences_controller.h"
#include "core/app/preferences_provider.h"
#include "core/app/uncaught_errors.h"
#include "core/data/note_repository_provider.h"
#include "features/capture/capture_providers.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include "features/notes/actions/actions_stage.h"
#include "support/fake_capture_controller.h"
#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

class NotebookScreen : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // Borrowed from the fixture through a deleter that does nothing, so the container never
        // frees the repository and has to be gone before the fixture closes it.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        auto capture = std::make_shared<FakeCaptureController>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
            captureControllerProvider.overrideWith([capture] { return std::shared_ptr<CaptureController>(capture); }),
        });
        // Counts errors that no caller caught, so a test can wait for a failure or prove there was
        // none. The handler captures this fixture and must be removed before the fixture goes
        // away.
        setUncaughtErrorHandler([this](std::exception_ptr, const QString &) {
            ++uncaught;
            return true;
        });
        trips = createNotebook(u"Trips"_s);
        // A QML engine makes this call after building an object. Here the toast host is a plain
        // member, so the test makes it by hand.
        toastHost.componentComplete();
    }
    void TearDown() override
    {
        // The order matters: the handler lets go of the fixture, then the models go while the
        // container they were started on still exists, then the container goes while the
        // repository it borrows is still there.
        setUncaughtErrorHandler({});
        models.clear();
        container.reset();
        NoteStoreTest::TearDown();
    }

    /// A started model on a level, once its notes have loaded.
    NotebookScreenModel &open(const QString &notebookId, const QString &folderId = {})
    {
        auto made = std::make_unique<NotebookScreenModel>();
        // Both ids are set before the start, so the model loads the right level from the
        // beginning. An empty folder id means the notebook's own top level.
        made->setNotebookId(notebookId);
        made->setFolderId(folderId);
        made->start(*container);
        // The vector holds pointers, so a returned reference stays valid when a later call adds
        // another model and the vector grows. Several tests keep two or more levels open at once.
        models.push_back(std::move(made));
        NotebookScreenModel &model = *models.back();
        // An EXPECT rather than an ASSERT, because ASSERT returns without a value and this method
        // returns a reference.
        EXPECT_TRUE(settled(model));
        return model;
    }
    /// Waits until the notes and folders of `model`'s notebook are loaded again.
    bool settled(NotebookScreenModel &model)
    {
        const QString id = model.notebookId();
        return waitUntil([&] {
            // The model's status alone is not enough: after a refresh it may show its list while
            // the providers below are loading again. Folders and notes load separately, so both
            // are checked.
            return model.status() != u"loading"_s && !container->read(foldersProvider(id)).isLoading()
                   && !container->read(notebookNotesProvider(id)).isLoading();
        });
    }
    /// The rows as "FOLDER name (count)" or the note's title.
    static QStringList shown(const NotebookScreenModel &model)
    {
        QStringList result;
        // For a folder row the meta text is its note count, so a folder Alps with two notes reads
        // "Alps (2)".
        for (const NoteCardRow &row : model.rows()->rows())
            result.append(row.kind == NoteCardRow::Kind::folder ? row.title + u" ("_s + row.meta + u")"_s : row.title);
        return result;
    }
    // Finds the first row with this title, be it a folder or a note, and gives -1 when none has
    // it. Row numbers shift as lists change, so tests ask again before each action.
    static int rowOf(const NotebookScreenModel &model, const QString &title)
    {
        const QList<NoteCardRow> &rows = model.rows()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).title == title)
                return i;
        }
        return -1;
    }
    // The labels of the newest menu in their order, or an empty list when no menu has opened yet.
    QStringList lastMenu() const
    {
        QStringList labels;
        if (!prompts->menus().isEmpty()) {
            for (const SheetMenuItem &item : prompts->menus().last().items)
                labels.append(item.label);
        }
        return labels;
    }
    // Gives nullopt for a note at the notebook's top level and also for a note the store does not
    // return. A test that means the first case has to check separately that the note exists.
    std::optional<QString> folderOf(const QString &noteId)
    {
        const std::optional<Note> found = syncWait(repo().getNote(noteId));
        return found ? found->folderId : std::nullopt;
    }
    // Replaces the whole capture state with a default one that names this note as active, which
    // the model treats as still being created.
    void creating(const QString &noteId)
    {
        CaptureState state;
        state.activeNoteId = noteId;
        container->notifier(captureControllerProvider).setState(state);
    }
    ManualEditState run() { return container->read(noteManualEditProvider); }

    ToastService toastHost;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/notebook/x"_s);
    std::unique_ptr<ProviderContainer> container;
    std::vector<std::unique_ptr<NotebookScreenModel>> models;
    int uncaught = 0;
    QString trips;
};

TEST_F(NotebookScreen, TitleSearchTextAndButtonsFollowTheLevel)
{
    const QString alps = createFolder(trips, u"Alps"_s);
    NotebookScreenModel &root = open(trips);
    ASSERT_TRUE(waitUntil([&] { return root.title() == u"Trips"_s; }));
    EXPECT_EQ(root.searchText(), u"Search in Trips"_s);
    EXPECT_FALSE(root.isAll());

    NotebookScreenModel &inAlps = open(trips, alps);
    EXPECT_EQ(inAlps.title(), u"Alps"_s);
    EXPECT_EQ(inAlps.searchText(), u"Search in Alps"_s);

    // An id that matches no folder still finishes loading, and the title falls back to a plain
    // word.
    NotebookScreenModel &missing = open(trips, u"no-such-folder"_s);
    EXPECT_EQ(missing.title(), u"Folder"_s);

    NotebookScreenModel &all = open(u"all"_s);
    EXPECT_TRUE(all.isAll());
    EXPECT_EQ(all.title(), u"All Notes"_s);
    EXPECT_EQ(all.searchText(), u"Search all notes"_s);
    all.openOverflowMenu(nullptr);
    EXPECT_TRUE(prompts->menus().isEmpty()) << "no menu button at all";
    const AddSheetOptions allDock = all.addSheetOptions();
    EXPECT_FALSE(allDock.notebookId.has_value());
    EXPECT_FALSE(bool(allDock.onNewFolder)) << "no New folder";

    const AddSheetOptions dock = inAlps.addSheetOptions();
    EXPECT_EQ(dock.notebookId, trips);
    EXPECT_EQ(dock.folderId, alps);
    EXPECT_TRUE(bool(dock.onNewFolder));

    all.firstFrameShown();
    EXPECT_EQ(container->read(launchPreferencesProvider).lastNotebookId, u"all"_s);
    // From inside a folder it is the notebook's id that is remembered, not the folder's.
    inAlps.firstFrameShown();
    EXPECT_EQ(container->read(launchPreferencesProvider).lastNotebookId, trips);
}

TEST_F(NotebookScreen, RowsCountNotesOfNestedFoldersButNotTrashedOnes)
{
    const QString alps = createFolder(trips, u"Alps"_s);
    const QString huts = createFolder(trips, u"Huts"_s, alps);
    const QString old = createFolder(trips, u"Old"_s, huts);
    // Alps contains Huts, and Huts contains Old. Ridge and Pass lie in Huts and count for Alps
    // too, which makes 2. Hidden drops out because its folder Old is trashed, and Binned because
    // it is trashed itself.
    create(u"Ridge"_s, {u"a"_s}, trips, huts);
    create(u"Pass"_s, {u"b"_s}, trips, huts);
    create(u"Hidden"_s, {u"c"_s}, trips, old);
    const QString binned = create(u"Binned"_s, {u"d"_s}, trips, alps);
    create(u"Loose"_s, {u"e"_s}, trips);
    syncWait(repo().trashNote(binned));
    syncWait(repo().trashFolder(old));

    NotebookScreenModel &root = open(trips);
    EXPECT_EQ(shown(root), (QStringList{u"Alps (2)"_s, u"Loose"_s}));
    EXPECT_FALSE(root.empty());
    EXPECT_EQ(root.folderCount(), 1);

    NotebookScreenModel &inHuts = open(trips, huts);
    EXPECT_EQ(shown(inHuts).size(), 2) << "Old is trashed";
    EXPECT_EQ(inHuts.folderCount(), 0);

    NotebookScreenModel &onlyFolders = open(trips, alps);
    EXPECT_EQ(shown(onlyFolders), QStringList{u"Huts (2)"_s});
    EXPECT_FALSE(onlyFolders.empty()) << "folders alone show no hint";

    const QString bare = createNotebook(u"Bare"_s);
    NotebookScreenModel &nothing = open(bare);
    EXPECT_TRUE(nothing.empty());
    EXPECT_EQ(nothing.status(), u"list"_s);
}

TEST_F(NotebookScreen, AnOpenedNoteStepsThroughItsOwnLevelsNotesInListOrder)
{
    const QString alps = createFolder(trips, u"Alps"_s);
    const QString ridge = create(u"Ridge"_s, {u"a"_s}, trips, alps);
    const QString col = create(u"Col"_s, {u"b"_s}, trips, alps);
    const QString loose = create(u"Loose"_s, {u"c"_s}, trips);
    const QString elsewhere = create(u"Bay"_s, {u"d"_s}, createNotebook(u"Coast"_s));
    // Sorting by title makes the expected orders independent of creation times: over all notes it
    // gives Bay, Col, Loose, Ridge.
    container->notifier(noteSortProvider).select(NoteSort::title);
    // At this width an opened note is selected beside the list instead of being pushed as a new
    // screen, so the test can read it from the selection provider.
    container->notifier(windowWidthProvider).setState(1280);
    struct Case {
        QString notebookId;
        QString folderId;
        QString tapped;
        QString tappedId;
        QStringList order;
    };
    const Case cases[] = {
        {trips, alps, u"Ridge"_s, ridge, {col, ridge}},
        {trips, {}, u"Loose"_s, loose, {loose}},
        {u"all"_s, {}, u"Col"_s, col, {elsewhere, col, loose, ridge}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notebookId.toStdString() + "/" + c.folderId.toStdString());
        NotebookScreenModel &model = open(c.notebookId, c.folderId);
        ASSERT_TRUE(waitUntil([&] { return rowOf(model, c.tapped) >= 0; }));
        model.open(rowOf(model, c.tapped));
        ASSERT_TRUE(waitUntil([&] { return container->read(selectedNoteProvider) == c.tappedId; }));
        // The order holds only the notes of the level the tap came from. Loose at the top of Trips
        // is alone, although Alps in the same notebook has two more.
        EXPECT_EQ(container->read(noteNavOrderProvider), c.order);
    }

    // A folder row opens the folder's own level.
    NotebookScreenModel &root = open(trips);
    root.open(rowOf(root, u"Alps"_s));
    // This is the only recorded route, so the three notes opened above pushed nothing.
    EXPECT_EQ(router->calls(), QStringList{u"push /notebook/"_s + trips + u"/folder/"_s + alps});
}

TEST_F(NotebookScreen, BottomInsetLeavesRoomForTheMiniBarOnlyInTheOnePaneLayout)
{
    NotebookScreenModel &model = open(trips);
    struct Case {
        double width;
        CaptureStage stage;
        int inset;
    };
    const Case cases[] = {
        {700, CaptureStage::done, 0},
        {700, CaptureStage::recording, kBottomBarHeight},
        {1280, CaptureStage::recording, 0},
        {700, CaptureStage::recording, kBottomBarHeight},
    };
    for (const Case &c : cases) {
        // Width and capture stage change separately, so the model passes through a mixed state.
        // The check therefore waits for the inset instead of reading it at once.
        container->notifier(windowWidthProvider).setState(c.width);
        CaptureState state;
        state.stage = c.stage;
        container->notifier(captureControllerProvider).setState(state);
        EXPECT_TRUE(waitUntil([&] { return model.bottomInset() == c.inset; }, std::chrono::seconds(2)))
            << c.width << " wide, stage " << int(c.stage) << ": " << model.bottomInset();
    }
}

TEST_F(NotebookScreen, NoteMenuHasItsEntriesInOrderAndNothingForTheNoteBeingCreated)
{
    const QString id = create(u"Ridge"_s, {u"a"_s}, trips);
    NotebookScreenModel &model = open(trips);
    model.openMenu(rowOf(model, u"Ridge"_s), nullptr);
    EXPECT_EQ(lastMenu(), (QStringList{u"Rename"_s, u"Pin"_s, u"Duplicate"_s, u"Export Markdown"_s, u"Move to…"_s,
                                       u"Delete"_s}));
    EXPECT_TRUE(prompts->menus().last().items.last().destructive);

    // The answer is scripted before the menu opens, and opening the menu then acts as if that
    // entry had been tapped.
    prompts->chooseMenuItem(u"Pin"_s);
    model.openMenu(rowOf(model, u"Ridge"_s), nullptr);
    // Pinning is stored and the list loads again afterwards, so the test waits for the flag on the
    // row before it expects the entry to read Unpin.
    ASSERT_TRUE(waitUntil([&] { return !model.rows()->rows().isEmpty() && model.rows()->rows().at(0).pinned; }));
    model.openMenuAt(rowOf(model, u"Ridge"_s), QPointF(40, 60));
    EXPECT_EQ(lastMenu().at(1), u"Unpin"_s);
    EXPECT_EQ(prompts->menus().last().position, QPointF(40, 60));

    ToastRecorder toasts;
    // Earlier menus stay in the record, so the refusal is shown by a count that does not grow. The
    // user gets a toast instead.
    const qsizetype menus = prompts->menus().size();
    creating(id);
    model.openMenu(rowOf(model, u"Ridge"_s), nullptr);
    EXPECT_EQ(prompts->menus().size(), menus);
    EXPECT_EQ(toasts.messages(), QStringList{u"This note is still being created."_s});
}

TEST_F(NotebookScreen, NoteDeleteTrashesAtOnceAndUndoRestoresIt)
{
    const QString id = create(u"Ridge"_s, {u"a"_s}, trips);
    NotebookScreenModel &model = open(trips);
    ToastRecorder toasts;
    prompts->chooseMenuItem(u"Delete"_s);
    model.openMenu(rowOf(model, u"Ridge"_s), nullptr);
    ASSERT_TRUE(waitUntil([&] { return model.empty(); }));
    EXPECT_TRUE(prompts->confirms().isEmpty()) << "no question";
    // The store gives back no note once it is in the Trash, so an empty result here means it was
    // trashed.
    EXPECT_FALSE(syncWait(repo().getNote(id)).has_value());
    EXPECT_EQ(toasts.last().message, u"Moved to Trash"_s);
    EXPECT_EQ(toasts.last().actionLabel, u"Undo"_s);

    toasts.tapAction();
    ASSERT_TRUE(waitUntil([&] { return shown(model) == QStringList{u"Ridge"_s}; }));
}

TEST_F(NotebookScreen, AFailingStoreStopsTheActionBeforeItsToast)
{
    create(u"Ridge"_s, {u"a"_s}, trips);
    NotebookScreenModel &model = open(trips);
    // Trashing a note updates its row in the notes table, so this trigger makes exactly that step
    // fail. It is added after the note has been created and loaded. Being TEMP, it belongs to the
    // database connection and ends with it.
    plain(u"CREATE TEMP TRIGGER fail_update BEFORE UPDATE ON notes BEGIN "
          "SELECT RAISE(ABORT, 'database or disk is full'); END"_s);
    ToastRecorder toasts;
    prompts->chooseMenuItem(u"Delete"_s);
    model.openMenu(rowOf(model, u"Ridge"_s), nullptr);
    // The error travels past the action to the uncaught handler. Once it has arrived the action is
    // over, so the empty toast list below is final and not just early.
    ASSERT_TRUE(waitUntil([&] { return uncaught > 0; }));
    EXPECT_TRUE(toasts.messages().isEmpty());
    EXPECT_EQ(shown(model), QStringList{u"Ridge"_s});
}

TEST_F(NotebookScreen, DroppingANoteOnAFolderMovesItAndUndoPutsItBackToTheRoot)
{
    const QString alps = createFolder(trips, u"Alps"_s);
    const QString id = create(u"Ridge"_s, {u"a"_s}, trips);
    NotebookScreenModel &model = open(trips);
    const int note = rowOf(model, u"Ridge"_s);
    const int folder = rowOf(model, u"Alps"_s);
    // The arguments are the dragged row and then the target row, so this asks to drop the folder
    // onto the note.
    EXPECT_FALSE(model.canDrop(folder, note)) << "only notes onto folders";
    ASSERT_TRUE(model.canDrop(note, folder));

    ToastRecorder toasts;
    model.drop(note, folder);
    ASSERT_TRUE(waitUntil([&] { return shown(model) == QStringList{u"Alps (1)"_s}; }));
    EXPECT_EQ(folderOf(id), alps);
    EXPECT_EQ(toasts.last().message, u"Moved to Alps"_s);
    EXPECT_EQ(toasts.last().actionLabel, u"Undo"_s);

    // Undo works from the captured container after the screen has gone.
    models.clear();
    toasts.tapAction();
    ASSERT_TRUE(waitUntil([&] { return !folderOf(id).has_value(); }));
    // An empty folder id could also mean that the note is gone, so the note itself is read to show
    // that it is still in Trips.
    EXPECT_EQ(syncWait(repo().getNote(id))->notebookId, trips);
}

TEST_F(NotebookScreen, DropsOntoTheOwnFolderOrOfTheNoteBeingCreatedChangeNothing)
{
    const QString alps = createFolder(trips, u"Alps"_s);
    const QString huts = createFolder(trips, u"Huts"_s, alps);
    const QString inAlps = create(u"Ridge"_s, {u"a"_s}, trips, alps);
    NotebookScreenModel &model = open(trips, alps);
    // A level does not list its own folder as a row, so there is no row number to drop on. The
    // method behind the drop is called directly with a folder value built by hand.
    syncWait(model.dropNoteIntoFolder(syncWait(repo().getNote(inAlps)).value(),
                                      Folder{.id = alps, .notebookId = trips, .name = u"Alps"_s}));
    EXPECT_EQ(folderOf(inAlps), alps);

    ToastRecorder toasts;
    creating(inAlps);
    // Huts would be a valid target here, so it is only the note's unfinished state that stops the
    // move.
    model.drop(rowOf(model, u"Ridge"_s), rowOf(model, u"Huts"_s));
    ASSERT_TRUE(waitUntil([&] { return !toasts.messages().isEmpty(); }));
    EXPECT_EQ(toasts.messages(), QStringList{u"This note is still being created."_s});
    EXPECT_EQ(folderOf(inAlps), alps);
    EXPECT_NE(folderOf(inAlps), huts);
}

TEST_F(NotebookScreen, FolderMenuEntriesAndDeleteAsksThenPopsOnlyItsOwnScreen)
{
    const QString alps = createFolder(trips, u"Alps"_s);
    const QString huts = createFolder(trips, u"Huts"_s);
    NotebookScreenModel &root = open(trips);
    root.openMenu(rowOf(root, u"Alps"_s), nullptr);
    EXPECT_EQ(lastMenu(),
              (QStringList{u"Rename"_s, u"Move…"_s, u"Export…"_s, u"Settings"_s, u"Delete folder"_s}));

    // Declined: nothing happens.
    prompts->chooseMenuItem(u"Delete folder"_s);
    prompts->answerConfirm(false);
    root.openMenu(rowOf(root, u"Alps"_s), nullptr);
    ASSERT_TRUE(waitUntil([&] { return prompts->confirms().size() == 1; }));
    EXPECT_EQ(prompts->confirms().last().title, u"Delete \"Alps\"?"_s);
    EXPECT_EQ(prompts->confirms().last().message,
              u"The folder and everything inside it move to the Trash. You can restore it — contents intact — "
              "anytime."_s);
    EXPECT_EQ(prompts->confirms().last().confirmLabel, u"Delete"_s);

    // From its row in the parent: trashed, the parent stays.
    prompts->chooseMenuItem(u"Delete folder"_s);
    prompts->answerConfirm(true);
    // The same row is looked up again, which works because the declined attempt left Alps in
    // place.
    root.openMenu(rowOf(root, u"Alps"_s), nullptr);
    ASSERT_TRUE(waitUntil([&] { return shown(root) == QStringList{u"Huts (0)"_s}; }));
    // The parent level is still valid after one of its folders is trashed, so no route changes.
    EXPECT_TRUE(router->calls().isEmpty());

    // From its own screen's menu button: popped.
    NotebookScreenModel &own = open(trips, huts);
    prompts->chooseMenuItem(u"Delete folder"_s);
    prompts->answerConfirm(true);
    // The same action started from the folder's own screen leaves that screen with nothing to
    // show, so it pops exactly once.
    own.openOverflowMenu(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !router->calls().isEmpty(); }));
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
    Q_UNUSED(alps);
}

TEST_F(NotebookScreen, OverflowMenuOfAFolderThatWentAwayDoesNotOpen)
{
    const QString alps = createFolder(trips, u"Alps"_s);
    NotebookScreenModel &own = open(trips, alps);
    // The folder is trashed directly in the store, behind the model's back. The refresh makes the
    // providers load again, and the menu is requested while that may still be running.
    syncWait(repo().trashFolder(alps));
    refreshNotesContainer(*container);
    own.openOverflowMenu(nullptr);
    ASSERT_TRUE(settled(own));
    // Gives work queued by the reload a chance to run, so a menu that opened late would still be
    // noticed below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts->menus().isEmpty());
    EXPECT_EQ(own.title(), u"Folder"_s);
}

TEST_F(NotebookScreen, NotebookMenuHasItsEntriesInOrder)
{
    NotebookScreenModel &root = open(trips);
    root.openOverflowMenu(nullptr);
    // Unlike the note and sort menus, this one may open only after the call has returned, so the
    // test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !prompts->menus().isEmpty(); }));
    EXPECT_EQ(lastMenu(), (QStringList{u"Rename"_s, u"Duplicate"_s, u"Move to folder…"_s, u"Export…"_s,
                                       u"Settings"_s, u"Delete notebook"_s}));
    EXPECT_TRUE(prompts->menus().last().items.last().destructive);
}

TEST_F(NotebookScreen, NewFolderIsCreatedUnderTheShownFolder)
{
    const QString alps = createFolder(trips, u"Alps"_s);
    NotebookScreenModel &inAlps = open(trips, alps);
    // No name stands for a cancelled dialog: the question is recorded, but only Alps remains in
    // the store afterwards.
    prompts->answerName(std::nullopt);
    syncWait(inAlps.createFolder());
    ASSERT_EQ(prompts->names().size(), 1);
    EXPECT_EQ(prompts->names().last().title, u"New folder"_s);
    EXPECT_EQ(prompts->names().last().hint, u"Folder name"_s);
    EXPECT_EQ(prompts->names().last().confirmLabel, u"Create"_s);
    EXPECT_EQ(syncWait(repo().getFolders(trips)).size(), 1) << "cancelled";

    prompts->answerName(u"Huts"_s);
    syncWait(inAlps.createFolder());
    ASSERT_TRUE(waitUntil([&] { return shown(inAlps) == QStringList{u"Huts (0)"_s}; }));
    // The store lists folders of every depth in one flat list, so Alps is in it as well, and Huts
    // has to be picked out by name before its parent is checked.
    for (const Folder &folder : syncWait(repo().getFolders(trips))) {
        if (folder.name == u"Huts"_s) {
            EXPECT_EQ(folder.parentId, alps);
        }
    }
}

TEST_F(NotebookScreen, SortMenuMarksTheCurrentSortAndManualOrderStartsARunOnlyOutsideAll)
{
    create(u"Ridge"_s, {u"a"_s}, trips);
    NotebookScreenModel &root = open(trips);
    root.openSortMenu(nullptr);
    EXPECT_EQ(lastMenu(), (QStringList{u"Date created"_s, u"Last modified"_s, u"Title"_s, u"Manual order"_s}));
    const QList<SheetMenuItem> first = prompts->menus().last().items;
    EXPECT_TRUE(first.at(0).selected);
    EXPECT_EQ(first.at(0).trailingIcon, u"arrowDown"_s);
    EXPECT_TRUE(first.at(0).icon.isEmpty());

    // Manual order is chosen three times in this test with three results. The sort was
    // dateCreated, so the first choice only switches it. Under All Notes, the second flips the
    // flag from true to false. Back in the notebook, where manual is already the sort, the third
    // starts a run.
    prompts->chooseMenuItem(u"Manual order"_s);
    root.openSortMenu(nullptr);
    EXPECT_EQ(container->read(noteSortProvider), (SortState{NoteSort::manual, true}));
    EXPECT_FALSE(run().active) << "the first choice only switches the sort";

    NotebookScreenModel &all = open(u"all"_s);
    prompts->chooseMenuItem(u"Manual order"_s);
    all.openSortMenu(nullptr);
    // All Notes never offers a run, so its manual entry has no pen.
    EXPECT_TRUE(prompts->menus().last().items.at(3).trailingIcon.isEmpty());
    EXPECT_EQ(container->read(noteSortProvider), (SortState{NoteSort::manual, false})) << "toggled at all";
    EXPECT_FALSE(run().active);

    prompts->chooseMenuItem(u"Manual order"_s);
    root.openSortMenu(nullptr);
    EXPECT_EQ(prompts->menus().last().items.at(3).trailingIcon, u"pen"_s);
    EXPECT_TRUE(run().active);
    // The run is tied to one level by the notebook id and the folder id, with null for the top
    // level. That is why the All Notes model sharing the container does not start editing.
    EXPECT_EQ(run().scope, trips + u"/null"_s);
    ASSERT_TRUE(waitUntil([&] { return root.editing(); }));
    EXPECT_FALSE(all.editing());
}

TEST_F(NotebookScreen, DoneStoresTheRunsOrderAndSwitchesEveryListToManual)
{
    const QString a = create(u"A"_s, {u"a"_s}, trips);
    const QString b = create(u"B"_s, {u"b"_s}, trips);
    const QString c = create(u"C"_s, {u"c"_s}, trips);
    // The stored positions are A, B, C, and then C is pinned. A normal list would put C first, but
    // a run starts from positions alone, so it must begin as A, B, C.
    syncWait(repo().setNoteOrder({a, b, c}));
    syncWait(repo().setPinned(c, true));
    refreshNotesContainer(*container);
    NotebookScreenModel &root = open(trips);
    root.beginNoteEdit();
    EXPECT_EQ(run().ids, (QStringList{a, b, c})) << "by position, the pinned note not first";
    ASSERT_TRUE(waitUntil([&] { return root.editing(); }));
    EXPECT_EQ(shown(root), (QStringList{u"A"_s, u"B"_s, u"C"_s}));

    // The item is taken out and put in at index 2, so A, B, C becomes B, C, A.
    root.moveInRun(0, 2);
    EXPECT_EQ(run().ids, (QStringList{b, c, a}));
    syncWait(root.runConfirmNoteEdit());
    EXPECT_FALSE(run().active);
    EXPECT_EQ(container->read(noteSortProvider), (SortState{NoteSort::manual, true}));
    const QList<Note> stored = syncWait(repo().getNotesInNotebook(trips, NoteSort::manual, true));
    // The stored order is B, C, A, and since C is pinned it moves to the front: C, B, A.
    EXPECT_EQ(ids(stored), (QStringList{c, b, a})) << "pinned first, then the new order";
    ASSERT_TRUE(waitUntil([&] { return !root.editing() && shown(root) == QStringList{u"C"_s, u"B"_s, u"A"_s}; }));
}

TEST_F(NotebookScreen, PresetThenCancelStoresNothingAndNotesLeavingARunDropOut)
{
    const QString a = create(u"Alpha"_s, {u"a"_s}, trips);
    const QString b = create(u"Bravo"_s, {u"b"_s}, trips);
    const QString c = create(u"Charlie"_s, {u"c"_s}, trips);
    // The positions are Charlie, Alpha, Bravo, with Bravo pinned. The run starts in that order.
    // The Title preset then sorts by title but keeps pinned notes ahead, which gives Bravo, Alpha,
    // Charlie.
    syncWait(repo().setNoteOrder({c, a, b}));
    syncWait(repo().setPinned(b, true));
    refreshNotesContainer(*container);
    NotebookScreenModel &root = open(trips);
    root.beginNoteEdit();
    EXPECT_EQ(run().ids, (QStringList{c, a, b}));

    prompts->chooseMenuItem(u"Title"_s);
    root.openPresetMenu(nullptr);
    EXPECT_EQ(lastMenu(), (QStringList{u"Date created"_s, u"Last modified"_s, u"Title"_s}));
    ASSERT_TRUE(waitUntil([&] { return run().ids != QStringList{c, a, b}; }));
    EXPECT_EQ(run().ids, (QStringList{b, a, c})) << "presets put pinned notes first";

    // A note trashed meanwhile leaves the run's list quietly.
    syncWait(repo().trashNote(a));
    // Trashing went straight to the repository, so the providers have to be told to load again
    // before the model can see that the note has left.
    refreshNotesContainer(*container);
    ASSERT_TRUE(settled(root));
    EXPECT_EQ(shown(root), (QStringList{u"Bravo"_s, u"Charlie"_s}));

    root.cancelNoteEdit();
    EXPECT_FALSE(run().active);
    EXPECT_FALSE(root.editing());
    const QList<Note> stored = syncWait(repo().getNotesInNotebook(trips, NoteSort::manual, true));
    EXPECT_EQ(ids(stored), (QStringList{b, c})) << "positions as before the run";
    // Neither the preset nor the cancel touched the sort setting, which is still the one from
    // before the run.
    EXPECT_EQ(container->read(noteSortProvider).sort, NoteSort::dateCreated);
    EXPECT_EQ(uncaught, 0);
}

// The moves that leave the shown level behind, through the real move dialog.
class NotebookScreenMoves : public ActionsStage
{
protected:
    void SetUp() override
    {
        // The stage's setup comes first because it provides the store used below. Field notes gets
        // two folders, Alps and Huts, while Work stays empty and can be both a notebook to move
        // and a target.
        ActionsStage::SetUp();
        field = createNotebook(u"Field notes"_s);
        work = createNotebook(u"Work"_s);
        alps = createFolder(field, u"Alps"_s);
        huts = createFolder(field, u"Huts"_s);
    }
    void TearDown() override
    {
        // The model was started on the stage's container, so it goes before the stage takes that
        // down.
        model.reset();
        ActionsStage::TearDown();
    }

    NotebookScreenModel &open(const QString &notebookId, const QString &folderId = {})
    {
        // There is only one model here, so opening another level destroys the previous one, and
        // references from earlier calls must not be used afterwards.
        model = std::make_unique<NotebookScreenModel>();
        model->setNotebookId(notebookId);
        model->setFolderId(folderId);
        model->start(container());
        EXPECT_TRUE(waitUntil([&] { return model->status() == u"list"_s; }));
        return *model;
    }
    /// Opens `notebook` in the move dialog and picks its row `place`; with no notebook, dismisses
    /// the dialog.
    void pickInDialog(const QString &notebook, const QString &place)
    {
        MoveSheetModel *sheetModel = sheet();
        ASSERT_NE(sheetModel, nullptr);
        if (notebook.isEmpty()) {
            ui->keyClick(Qt::Key_Escape);
        } else {
            sheetModel->activate(rowNamed(*sheetModel, notebook));
            // The places inside a notebook appear only after its row has been activated, so the
            // row is awaited for up to five seconds before it is picked.
            ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed(*sheetModel, place) >= 0; }, 5000));
            sheetModel->activate(rowNamed(*sheetModel, place));
        }
        ASSERT_TRUE(closed());
    }

    std::unique_ptr<NotebookScreenModel> model;
    QString field, work, alps, huts;
};

TEST_F(NotebookScreenMoves, MovingTheShownNotebookIntoAFolderGoesToTheLibraryOnce)
{
    struct Case {
        const char *name;
        QString notebookRow;
        QStringList calls;
    };
    // The dismissed case has to come first, because the move turns Work into a folder and leaves
    // no such notebook to open.
    const Case cases[] = {
        {"dismissed", {}, {}},
        {"moved", u"Field notes"_s, {u"go /"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        router->clear();
        NotebookScreenModel &shown = open(work);
        prompts->chooseMenuItem(u"Move to folder…"_s);
        shown.openOverflowMenu(nullptr);
        pickInDialog(c.notebookRow, u"Alps"_s);
        ASSERT_TRUE(waitUntil([&] { return router->calls().size() == c.calls.size(); }));
        // For the dismissed case the wait above is satisfied at once, with nothing recorded. The
        // short pause gives a late or repeated route time to show up before the exact comparison.
        QTest::qWait(50);
        EXPECT_EQ(router->calls(), c.calls);
    }
    // Work is now a folder inside Field notes, so Field notes is the only notebook left.
    EXPECT_EQ(syncWait(repo().getNotebooks()).size(), 1);
}

TEST_F(NotebookScreenMoves, AMovedFolderPopsOnlyItsOwnScreen)
{
    // From the folder's row in its parent: the parent stays.
    NotebookScreenModel &root = open(field);
    ASSERT_EQ(root.rows()->rows().at(1).title, u"Huts"_s);
    prompts->chooseMenuItem(u"Move…"_s);
    root.openMenu(1, nullptr);
    pickInDialog(u"Field notes"_s, u"Alps"_s);
    // Huts now lies inside Alps, so the top level goes from two folders to one.
    ASSERT_TRUE(waitUntil([&] { return root.folderCount() == 1; }));
    EXPECT_TRUE(router->calls().isEmpty());

    // From its own screen's menu button: popped once moved, not when dismissed.
    NotebookScreenModel &own = open(field, huts);
    prompts->chooseMenuItem(u"Move…"_s);
    own.openOverflowMenu(nullptr);
    pickInDialog({}, {});
    // When nothing should happen there is no condition to wait for, so a fixed pause gives an
    // unwanted pop time to appear.
    QTest::qWait(50);
    EXPECT_TRUE(router->calls().isEmpty());

    prompts->chooseMenuItem(u"Move…"_s);
    own.openOverflowMenu(nullptr);
    // The row "Work (root)" stands for the notebook's top level, and choosing it takes Huts out of
    // Field notes altogether.
    pickInDialog(u"Work"_s, u"Work (root)"_s);
    ASSERT_TRUE(waitUntil([&] { return !router->calls().isEmpty(); }));
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
    const QList<Folder> moved = syncWait(repo().getFolders(work));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.front().name, u"Huts"_s);
}

} // namespace
} // namespace orvane::test
