// The move dialog over a real store: its levels and rows for a note, a folder and a notebook, what
// a pick stores, the single action at a time, and what a failing store leaves behind.

#include "actions_stage.h"

#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "support/started_task.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Opens the move dialogs over a small tree of notebooks and folders, drives them through the model
// or the view, and checks what was stored. A show function ends when its dialog closes, so it is
// held in a StartedTask while sheet() gives the model to drive. activate() enters a notebook from
// the first level and picks a place on the levels below, open() goes into a folder, and back()
// goes up. A notebook's rows arrive after its level opens, so tests wait for a row count or a
// named row before using them. The task's value tells a move (true) from a dialog that was left
// (nullopt or false).
class MoveSheet : public ActionsStage
{
protected:
    /// Notebooks "Field notes" and "Work"; in the first, "Trips" (holding "Alps" and "Coast")
    /// and "Recipes".
    void SetUp() override
    {
        // The base sets up the store that the calls below write to, so it goes first.
        ActionsStage::SetUp();
        // Notebooks and folders are listed in the order they are created here, and the expected
        // rows and the row numbers in the tests rely on that.
        field = createNotebook(u"Field notes"_s);
        work = createNotebook(u"Work"_s);
        trips = createFolder(field, u"Trips"_s);
        alps = createFolder(field, u"Alps"_s, trips);
        coast = createFolder(field, u"Coast"_s, trips);
        recipes = createFolder(field, u"Recipes"_s);
    }

    Note noteIn(const QString &notebookId, const std::optional<QString> &folderId)
    {
        const QString id = create(u"Walk"_s, {u"By the lake."_s}, notebookId, folderId);
        // Read back from the store, because the dialog takes the whole note and finds its current
        // place in it.
        return *syncWait(repo().getNote(id));
    }
    Folder folderNamed(const QString &id)
    {
        // Looks in "Field notes" alone, so a folder that has left this notebook is reported as
        // missing.
        for (const Folder &folder : syncWait(repo().getFolders(field))) {
            if (folder.id == id)
                return folder;
        }
        ADD_FAILURE() << "no folder " << id.toStdString();
        return {};
    }

    QString field, work, trips, alps, coast, recipes;
};

} // namespace

TEST_F(MoveSheet, NoteMoveListsEachLevelMarksTheCurrentPlaceAndGoesBack)
{
    const Note note = noteIn(field, trips);
    StartedTask<std::optional<bool>> moving(showMoveSheet(container(), note));
    MoveSheetModel *model = sheet();
    ASSERT_NE(model, nullptr);

    EXPECT_EQ(model->header(), u"MOVE TO NOTEBOOK"_s);
    EXPECT_FALSE(model->canGoBack());
    EXPECT_EQ(rowsOf(*model), (QStringList{u"Field notes"_s, u"Work"_s}));
    EXPECT_TRUE(model->rows().at(0).chevron);

    model->activate(0);
    EXPECT_EQ(model->header(), u"FIELD NOTES"_s);
    EXPECT_TRUE(model->canGoBack());
    // The header changes at once, but the rows need a read of the folders: the root, Trips and
    // Recipes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 3; }, 5000));
    // The dot marks the note's current place and the angle a folder that can be opened. Recipes is
    // empty and has neither.
    EXPECT_EQ(rowsOf(*model), (QStringList{u"Field notes (root)"_s, u"Trips • ›"_s, u"Recipes"_s}));

    // open() goes into Trips, whereas activate() on the same row would move the note there.
    model->open(rowNamed(*model, u"Trips"_s));
    EXPECT_EQ(model->header(), u"TRIPS"_s);
    EXPECT_EQ(rowsOf(*model), (QStringList{u"Alps"_s, u"Coast"_s}));
    model->open(0); // Alps has nothing inside
    EXPECT_EQ(model->header(), u"TRIPS"_s);

    model->back();
    EXPECT_EQ(model->header(), u"FIELD NOTES"_s);
    model->back();
    EXPECT_EQ(model->header(), u"MOVE TO NOTEBOOK"_s);
    EXPECT_EQ(rowsOf(*model), (QStringList{u"Field notes"_s, u"Work"_s}));

    // Another notebook's root carries no dot; the note's own root does when it sits there.
    model->activate(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 1; }, 5000));
    EXPECT_EQ(rowsOf(*model), QStringList{u"Work (root)"_s});

    ui->keyClick(Qt::Key_Escape);
    ASSERT_TRUE(moving.waitDone());
    // Leaving with Escape gives nullopt, and the place and toast checks below show that nothing
    // was moved.
    EXPECT_EQ(moving.value(), std::nullopt);
    EXPECT_EQ(placeOf(note.id), field + u'/' + trips);
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(MoveSheet, PickingAPlaceMovesTheNoteClosesWithTrueAndToasts)
{
    struct Case {
        const char *name;
        QString notebookRow;
        QString placeRow;
        QString expected;
        bool marked = false;
    };
    // Used by two cases in turn: the second leaves it in the root, from where the third moves it
    // into Recipes.
    const Note inRoot = noteIn(field, std::nullopt);
    const Note inTrips = noteIn(field, trips);
    const QList<std::pair<Note, Case>> cases{
        {inTrips, {"to another notebook's root", u"Work"_s, u"Work (root)"_s, work + u'/', false}},
        {inRoot, {"its own place, marked, still moves", u"Field notes"_s, u"Field notes (root)"_s,
                  field + u'/', true}},
        {inRoot, {"into a folder", u"Field notes"_s, u"Recipes"_s, field + u'/' + recipes, false}},
    };
    for (const auto &[note, c] : cases) {
        SCOPED_TRACE(c.name);
        // Toasts collect over the cases, so they are cleared for the exact comparison at the end.
        toasts.clear();
        // Read afresh, since an earlier case may have moved this note and the mark depends on its
        // current place.
        const Note current = *syncWait(repo().getNote(note.id));
        StartedTask<std::optional<bool>> moving(showMoveSheet(container(), current));
        MoveSheetModel *model = sheet();
        ASSERT_NE(model, nullptr);
        model->activate(rowNamed(*model, c.notebookRow));
        // rowNamed() gives a negative number until the row has arrived, and must not be used as an
        // index before that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed(*model, c.placeRow) >= 0; }, 5000));
        EXPECT_EQ(model->rows().at(rowNamed(*model, c.placeRow)).selected, c.marked);
        model->activate(rowNamed(*model, c.placeRow));
        ASSERT_TRUE(moving.waitDone());
        EXPECT_EQ(moving.value(), std::optional<bool>(true));
        EXPECT_TRUE(closed());
        // The expected text is the notebook id, a slash and the folder id; nothing after the slash
        // means the notebook's root.
        EXPECT_EQ(placeOf(note.id), c.expected);
        EXPECT_EQ(toasts.messages(), QStringList{u"Note moved"_s});
    }
}

TEST_F(MoveSheet, FolderMoveLeavesOutItsSubtreeEvenUnderAParentCycleAndOffersNewNotebook)
{
    // Two folders whose parents name each other, as replication could leave them, below Trips.
    replicated(u"INSERT INTO folders (id, notebook_id, parent_id, name, position) VALUES "
               "('loop-a', ?1, 'loop-b', 'Loop A', 9000.0), ('loop-b', ?1, 'loop-a', 'Loop B', 9100.0)"_s,
               {field});
    replicated(u"UPDATE folders SET parent_id = ?1 WHERE id = 'loop-a'"_s, {coast});

    StartedTask<bool> moving(showFolderMoveSheet(container(), folderNamed(trips)));
    MoveSheetModel *model = sheet();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->header(), u"MOVE FOLDER"_s);
    // The special row, then "Field notes" and "Work".
    ASSERT_EQ(model->rows().size(), 3);
    EXPECT_EQ(model->rows().at(0).kind, MoveSheetModel::RowKind::special);
    EXPECT_EQ(model->rows().at(0).title, u"New notebook"_s);
    EXPECT_EQ(model->rows().at(0).subtitle, u"Make this folder its own notebook"_s);

    model->activate(rowNamed(*model, u"Field notes"_s));
    // Two rows instead of the three a note would see, because Trips is the folder being moved.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 2; }, 5000));
    // Trips and everything below it (the loop included) is gone; its parent, the root, is marked.
    EXPECT_EQ(rowsOf(*model), (QStringList{u"Field notes (root) •"_s, u"Recipes"_s}));

    model->activate(rowNamed(*model, u"Recipes"_s));
    ASSERT_TRUE(moving.waitDone());
    EXPECT_TRUE(moving.value());
    // A pick stores the chosen folder as the new parent; the root would have left it without one.
    EXPECT_EQ(folderNamed(trips).parentId, std::optional<QString>(recipes));
    EXPECT_EQ(toasts.messages(), QStringList{u"Folder moved"_s});
}

TEST_F(MoveSheet, FolderWithOnlyLeftOutChildrenHasNoChevronAndNewNotebookConvertsTheSubtree)
{
    // Recipes holds only a folder of the moved subtree.
    replicated(u"UPDATE folders SET parent_id = ?1 WHERE id = ?2"_s, {recipes, trips});
    // Lies two folders deep, to show that notes inside the moved subtree follow it.
    const QString tripNote = create(u"Hut"_s, {u"Cold."_s}, field, alps);

    StartedTask<bool> converting(showFolderMoveSheet(container(), folderNamed(trips)));
    MoveSheetModel *model = sheet();
    ASSERT_NE(model, nullptr);
    model->activate(rowNamed(*model, u"Field notes"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 2; }, 5000));
    // Recipes has no angle, because its only child is the folder being moved. It carries the dot,
    // because it is that folder's present parent.
    EXPECT_EQ(rowsOf(*model), (QStringList{u"Field notes (root)"_s, u"Recipes •"_s}));

    model->back();
    // Back on the first level, row 0 is "New notebook" again, and picking it runs the conversion
    // at once.
    model->activate(0);
    ASSERT_TRUE(converting.waitDone());
    EXPECT_TRUE(converting.value());
    EXPECT_EQ(toasts.messages(), QStringList{u"Folder moved"_s});
    const QList<Notebook> notebooks = syncWait(repo().getNotebooks());
    // The two notebooks of the fixture and the new one, which is listed last.
    ASSERT_EQ(notebooks.size(), 3);
    EXPECT_EQ(notebooks.back().name, u"Trips"_s);
    const QList<Folder> folders = syncWait(repo().getFolders(notebooks.back().id));
    QStringList names;
    for (const Folder &folder : folders)
        names.append(folder.name);
    // Trips itself turned into the notebook, so its two children are now the top folders.
    EXPECT_EQ(names, (QStringList{u"Alps"_s, u"Coast"_s}));
    // Alps keeps its id through the conversion, so the note is still in the same folder, under the
    // new notebook.
    EXPECT_EQ(placeOf(tripNote), notebooks.back().id + u'/' + alps);
}

TEST_F(MoveSheet, NotebookMoveLeavesItselfOutAndWithOneNotebookShowsOnlyTheHint)
{
    const Notebook workBook{.id = work, .name = u"Work"_s};
    {
        // The scope ends the first task before the store is changed for the second dialog.
        StartedTask<bool> moving(showNotebookMoveSheet(container(), workBook));
        MoveSheetModel *model = sheet();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->header(), u"MOVE TO FOLDER"_s);
        // A notebook cannot be moved into itself, so "Work" is not offered.
        EXPECT_EQ(rowsOf(*model), QStringList{u"Field notes"_s});
        EXPECT_TRUE(model->emptyHint().isEmpty());
        // No current place anywhere.
        model->activate(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 3; }, 5000));
        EXPECT_EQ(rowsOf(*model), (QStringList{u"Field notes (root)"_s, u"Trips ›"_s, u"Recipes"_s}));
        ui->keyClick(Qt::Key_Escape);
        ASSERT_TRUE(moving.waitDone());
        EXPECT_FALSE(moving.value());
    }
    // With "Field notes" in the trash, "Work" is the only notebook left, and it leaves itself out.
    syncWait(repo().trashNotebook(field));
    // The notebook was trashed straight through the repository, so the container has to be told
    // before the dialog reads the list again.
    refreshNotesContainer(container());
    {
        StartedTask<bool> moving(showNotebookMoveSheet(container(), workBook));
        MoveSheetModel *model = sheet();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->rowCount(), 0);
        EXPECT_EQ(model->emptyHint(), u"You need another notebook to move this into."_s);
        // The view needs to come to rest before its items are looked up.
        ui->settle();
        QQuickItem *hint = ui->find(u"moveSheetEmptyHint"_s);
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        ui->keyClick(Qt::Key_Escape);
        ASSERT_TRUE(moving.waitDone());
        EXPECT_FALSE(moving.value());
    }
}

TEST_F(MoveSheet, NotebookMoveFromItsOwnScreenStoresRefreshesAndGoesToTheLibrary)
{
    const QString kept = create(u"Plan"_s, {u"Q3."_s}, work);
    // The list is read once with a listener in place, so the later read can show the moved
    // notebook gone only if the move refreshed it.
    auto notebooks = container().listen(notebooksProvider, [](const AsyncValue<QList<Notebook>> &) {});
    ASSERT_EQ(syncWait(container().readFuture(notebooksProvider)).size(), 2);

    // The last argument says that the move starts from the notebook's own screen. That screen has
    // nothing left to show afterwards, hence the single call to "/" checked below.
    StartedTask<bool> moving(showNotebookMoveSheet(container(), Notebook{.id = work, .name = u"Work"_s}, true));
    MoveSheetModel *model = sheet();
    ASSERT_NE(model, nullptr);
    model->activate(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed(*model, u"Trips"_s) >= 0; }, 5000));
    model->activate(rowNamed(*model, u"Trips"_s));
    ASSERT_TRUE(moving.waitDone());
    EXPECT_TRUE(moving.value());
    EXPECT_EQ(toasts.messages(), QStringList{u"Notebook moved"_s});
    EXPECT_EQ(router->calls(), QStringList{u"go /"_s});
    // The data was refreshed: the list no longer holds the moved notebook.
    EXPECT_EQ(idsOf(syncWait(container().readFuture(notebooksProvider))), QStringList{field});
    const Note moved = *syncWait(repo().getNote(kept));
    // The notebook became a folder named "Work" inside Trips, and its note moved along: it now
    // belongs to "Field notes" and lies in that new folder.
    EXPECT_EQ(moved.notebookId, field);
    ASSERT_TRUE(moved.folderId.has_value());
    const Folder workFolder = folderNamed(*moved.folderId);
    EXPECT_EQ(workFolder.name, u"Work"_s);
    EXPECT_EQ(workFolder.parentId, std::optional<QString>(trips));
}

TEST_F(MoveSheet, TwoQuickPicksRunOneActionAndTheRowsTakeNoTapsWhileBusy)
{
    int runs = 0;
    // Keeps the pick unfinished until the test completes it, so the dialog can be examined while
    // busy.
    auto release = std::make_shared<Completion>();
    MoveSheetOptions options{
        .title = u"MOVE TO NOTEBOOK"_s,
        .successMessage = u"Note moved"_s,
        .pick = [&runs, release](ProviderContainer &, QString, std::optional<QString>) -> QCoro::Task<void> {
            // Counted before the wait, so a second run would show even though neither has
            // finished.
            ++runs;
            auto waiting = Completion::wait(release);
            co_await waiting;
        },
    };
    StartedTask<std::optional<bool>> moving(showMoveSheetDialog(container(), std::move(options)));
    MoveSheetModel *model = sheet();
    ASSERT_NE(model, nullptr);
    model->activate(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 3; }, 5000));
    // Picks the root and makes the model busy at once; the pick of Recipes right after it must be
    // dropped.
    model->activate(0);
    model->activate(2);
    EXPECT_TRUE(model->busy());
    model->back(); // ignored while busy
    EXPECT_TRUE(model->canGoBack());
    ui->keyClick(Qt::Key_Escape); // so is Escape
    // Gives the event loop time to close the dialog, in case Escape had got through.
    QTest::qWait(50);
    EXPECT_FALSE(moving.done());
    EXPECT_EQ(runs, 1);

    // Lets the one pick end; only now does the dialog close with true and show its toast.
    release->complete();
    ASSERT_TRUE(moving.waitDone());
    EXPECT_EQ(moving.value(), std::optional<bool>(true));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(toasts.messages(), QStringList{u"Note moved"_s});
}

TEST_F(MoveSheet, AFailingStoreKeepsTheDialogOpenClearsBusyAndSaysWhyWithoutRefreshing)
{
    const Note note = noteIn(field, std::nullopt);
    int refreshes = 0;
    auto notebooks = container().listen(notebooksProvider, [&](const AsyncValue<QList<Notebook>> &) { ++refreshes; });
    // Loads the list and lets its notifications arrive before the counter is reset below, so that
    // the count covers the move alone.
    syncWait(container().readFuture(notebooksProvider));
    QCoreApplication::processEvents();
    // Set after the note was created, as the move is the update that has to fail.
    failUpdatesOf(u"notes"_s);
    refreshes = 0;

    StartedTask<std::optional<bool>> moving(showMoveSheet(container(), note));
    MoveSheetModel *model = sheet();
    ASSERT_NE(model, nullptr);
    model->activate(rowNamed(*model, u"Work"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 1; }, 5000));
    model->activate(0);
    // The end of the busy state is what tells that the pick has failed, because the task stays
    // open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->busy(); }, 5000));

    EXPECT_FALSE(moving.done());
    EXPECT_EQ(placeOf(note.id), field + u'/');
    EXPECT_EQ(refreshes, 0);
    ASSERT_EQ(toasts.shown().size(), 1);
    // The first line is the dialog's own text and the store's reason follows on the next.
    EXPECT_TRUE(toasts.last().message.startsWith(u"Couldn't move it there.\n"_s));
    EXPECT_TRUE(toasts.last().message.contains(u"disk is full"_s));
    EXPECT_EQ(toasts.last().duration, std::chrono::milliseconds(4000));

    // The dialog still works: the user leaves it.
    ui->keyClick(Qt::Key_Escape);
    ASSERT_TRUE(moving.waitDone());
    EXPECT_EQ(moving.value(), std::nullopt);
}

TEST_F(MoveSheet, TheViewShowsTheLevelAndItsTapsReachTheModel)
{
    const Note note = noteIn(field, trips);
    StartedTask<std::optional<bool>> moving(showMoveSheet(container(), note));
    MoveSheetModel *model = sheet();
    ASSERT_NE(model, nullptr);
    ui->settle();
    QQuickItem *card = ui->find(u"moveSheetList"_s);
    ASSERT_NE(card, nullptr);
    EXPECT_LE(card->width(), 440);

    // Row 0 on the first level is "Field notes".
    ASSERT_TRUE(ui->click(u"moveRow0"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 3; }, 5000));
    ui->settle();
    EXPECT_EQ(ui->find(u"moveSheetTitle"_s)->property("text").toString(), u"FIELD NOTES"_s);
    // Trips' own chevron opens it; the row itself picks it.
    QQuickItem *tripsRow = ui->find(u"moveRow1"_s);
    // Row 1 is Trips, after the root and before Recipes.
    ASSERT_NE(tripsRow, nullptr);
    QQuickItem *opener = tripsRow->findChild<QQuickItem *>(u"moveRowOpen"_s);
    ASSERT_NE(opener, nullptr);
    EXPECT_TRUE(opener->isVisible());
    ui->click(opener);
    EXPECT_EQ(model->header(), u"TRIPS"_s);
    ASSERT_TRUE(ui->click(u"moveSheetBack"_s));
    EXPECT_EQ(model->header(), u"FIELD NOTES"_s);
    // The rows changed with the step back, so the view has to settle before the next click.
    ui->settle();
    // Row 2 is Recipes. A click on the row itself picks it, which ends the dialog.
    ASSERT_TRUE(ui->click(u"moveRow2"_s));
    ASSERT_TRUE(moving.waitDone());
    EXPECT_EQ(moving.value(), std::optional<bool>(true));
    EXPECT_EQ(placeOf(note.id), field + u'/' + recipes);
}
