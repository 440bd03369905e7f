// The library's model over a real store: the list's states and "All Notes", the notebook menu,
// the sort menu, the manual order run (begin, presets, cancel, done), "New notebook", the
// settings button in both layouts, the sync banner's flag and the first-run model offer.

#include "features/library/library_model.h"

#include "core/app/model_prompt_controller.h"
#include "core/app/preferences_provider.h"
#include "core/app/uncaught_errors.h"
#include "core/data/note_repository_provider.h"
#include "core/pipeline/model_providers.h"
#include "core/sync/sync_controller.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/async/completion.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_layout.h"

#include "features/capture/capture_providers.h"

#include "support/fake_capture_controller.h"
#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// What the scripted model check answers: it waits for `gate`, then fails or says `available`.
struct ModelsAnswer {
    // Each load takes its own reference to the gate that is current when it begins, so replacing
    // the gate later does not affect a load already waiting.
    std::shared_ptr<Completion> gate = std::make_shared<Completion>();
    bool available = false;
    bool fail = false;
    // Counts loads as they begin, not as they finish.
    int loads = 0;
};
// Global because the provider is overridden with a plain function, which cannot capture the
// fixture. SetUp() replaces it so that no answer carries over between tests.
ModelsAnswer g_models;

QCoro::Task<bool> scriptedModelsAvailable(Ref &)
{
    // Counted before the wait, so a test can tell that the load has begun and has its gate while
    // the answer is still open.
    ++g_models.loads;
    const std::shared_ptr<Completion> gate = g_models.gate;
    auto waiting = Completion::wait(gate);
    co_await waiting;
    // Read after the gate opens, so the answer is the one set just before complete(), not the one
    // that stood when the load began.
    if (g_models.fail)
        throw std::runtime_error("the model folder cannot be read");
    co_return g_models.available;
}

// Runs LibraryModel without a view: a real note store below it, and scripted prompts, a recording
// router and a gated model check around it. Tests act on the model and then look at the rows, the
// prompts, the router's calls or the store.
class LibraryScreen : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        g_models = ModelsAnswer();
        // The repository belongs to the base fixture; the empty deleter keeps the container from
        // destroying it.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        auto capture = std::make_shared<FakeCaptureController>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(preferences),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
            modelsAvailableProvider.overrideWith(&scriptedModelsAvailable),
            deviceRamProvider.overrideWithValue(std::optional<qint64>(qint64(8) << 30)),
            captureControllerProvider.overrideWith([capture] { return std::shared_ptr<CaptureController>(capture); }),
        });
        // Captures this, so TearDown() has to take the handler out again. Errors are counted here
        // so that a test can require that there were none.
        setUncaughtErrorHandler([this](std::exception_ptr, const QString &) {
            ++uncaught;
            return true;
        });
        toastHost.componentComplete();
        // The order of creation is the stored manual order that the tests expect: Work, Trips,
        // Recipes.
        work = createNotebook(u"Work"_s);
        trips = createNotebook(u"Trips"_s);
        recipes = createNotebook(u"Recipes"_s);
    }
    void TearDown() override
    {
        setUncaughtErrorHandler({});
        // The models were started on the container, so they go first, and the container goes
        // before the repository it borrows.
        models.clear();
        container.reset();
        NoteStoreTest::TearDown();
    }

    /// A started model, once its notebooks have loaded.
    LibraryModel &open()
    {
        // The vector owns the models through pointers, so the reference returned stays valid when
        // a second screen is opened and the vector grows.
        models.push_back(std::make_unique<LibraryModel>());
        LibraryModel &model = *models.back();
        model.start(*container);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // method has to return a reference.
        EXPECT_TRUE(settled(model));
        return model;
    }
    bool settled(LibraryModel &model)
    {
        // The status alone is not enough: the notebooks and the All Notes count load separately,
        // and a later check must not meet either half-way. The model check is left out on purpose,
        // since its gate may still be closed.
        return waitUntil([&] {
            return model.status() != u"loading"_s && !container->read(notebooksProvider).isLoading()
                   && !container->read(allNotesCountProvider).isLoading();
        });
    }
    /// The rows as "name (count)".
    static QStringList shown(const LibraryModel &model)
    {
        QStringList result;
        for (const NoteCardRow &row : model.rows()->rows())
            result.append(row.title + u" ("_s + row.meta + u")"_s);
        return result;
    }
    QStringList lastMenu() const
    {
        QStringList labels;
        // No menu so far gives an empty list, so a test that expects labels fails on the
        // comparison instead of reading past the end.
        if (!prompts->menus().isEmpty()) {
            for (const SheetMenuItem &item : prompts->menus().last().items)
                labels.append(item.label);
        }
        return labels;
    }
    // Asks the repository directly, so it shows what was really saved and not what the model or a
    // provider holds.
    QStringList storedOrder() { return notebookIds(syncWait(repo().getNotebooks(NoteSort::manual, true))); }
    static QStringList notebookIds(const QList<Notebook> &notebooks)
    {
        QStringList result;
        for (const Notebook &notebook : notebooks)
            result.append(notebook.id);
        return result;
    }
    // The provider's state, which changes at once. The model's editing() and rows may follow
    // later, which is why tests wait for those.
    ManualEditState run() { return container->read(notebookManualEditProvider); }
    /// Checks the models again and answers the check.
    void reloadModels(bool available, bool fail = false)
    {
        // Taken before the invalidation, so that a load that starts quickly is still counted as
        // new.
        const int before = g_models.loads;
        container->invalidate(modelsAvailableProvider);
        // A listened provider loads again on the next turn of the event loop.
        EXPECT_TRUE(waitUntil([&] { return g_models.loads > before; }));
        // Answered only after the new load has begun. Earlier, it would open the previous gate,
        // and the new load would wait on a fresh one that nobody completes.
        answerModels(available, fail);
    }
    void answerModels(bool available, bool fail = false)
    {
        // The answer is set before the gate opens, because the waiting load reads it as soon as it
        // goes on.
        g_models.available = available;
        g_models.fail = fail;
        // A new closed gate is in place before the old one completes, so a load started by this
        // very answer waits for its own.
        const auto gate = std::exchange(g_models.gate, std::make_shared<Completion>());
        gate->complete();
    }

    ToastService toastHost;
    ToastRecorder toasts;
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/"_s);
    std::unique_ptr<ProviderContainer> container;
    std::vector<std::unique_ptr<LibraryModel>> models;
    int uncaught = 0;
    QString work;
    QString trips;
    QString recipes;
};

TEST_F(LibraryScreen, ListsNotebooksWithCountsAndAllNotesOnlyOnceLoaded)
{
    create(u"Standup"_s, {u"a"_s}, work);
    create(u"Lisbon"_s, {u"b"_s}, trips);
    create(u"Porto"_s, {u"c"_s}, trips);
    // Not open(), which returns only after loading and would miss the first status. Nothing runs
    // the event loop between start() and the check.
    auto model = std::make_unique<LibraryModel>();
    model->start(*container);
    EXPECT_EQ(model->status(), u"loading"_s) << "the loading view takes the list's place, All Notes too";
    EXPECT_TRUE(settled(*model));
    EXPECT_EQ(model->status(), u"list"_s);
    EXPECT_EQ(shown(*model), (QStringList{u"Work (1)"_s, u"Trips (2)"_s, u"Recipes (0)"_s}));
    // The total over all notebooks, 1 + 2 + 0, comes from a provider of its own and is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return model->allNotesCount() == 3; }));

    model->open(1);
    model->openAllNotes();
    EXPECT_EQ(router->calls(), (QStringList{u"push /notebook/"_s + trips, u"push /notebook/all"_s}));
}

TEST_F(LibraryScreen, NotebookMenuOpensBelowTheRowOrAtThePointerAndDuplicatesWithoutAToast)
{
    LibraryModel &model = open();
    model.openMenu(0, nullptr);
    EXPECT_EQ(lastMenu(), (QStringList{u"Rename"_s, u"Duplicate"_s, u"Move to folder…"_s, u"Export…"_s,
                                       u"Delete notebook"_s}));
    const QList<SheetMenuItem> items = prompts->menus().last().items;
    EXPECT_EQ(items.at(4).icon, u"trash"_s);
    EXPECT_TRUE(items.at(4).destructive);
    // Opened from the row, the menu carries no position; opened at the pointer, it carries the
    // exact point given.
    EXPECT_FALSE(prompts->menus().last().position.has_value());

    // Scripted before the menu opens, and used up by that one menu.
    prompts->chooseMenuItem(u"Duplicate"_s);
    model.openMenuAt(1, QPointF(40, 300));
    EXPECT_EQ(prompts->menus().last().position, QPointF(40, 300));
    // The copy reaches the rows through the store and a reload, so it is waited for. Row 1 was
    // Trips, and its copy lands at the end.
    ASSERT_TRUE(waitUntil([&] { return model.rows()->rows().size() == 4; }));
    EXPECT_EQ(model.rows()->rows().last().title, u"Trips (duplicate)"_s);
    EXPECT_TRUE(toasts.messages().isEmpty());
    EXPECT_TRUE(router->calls().isEmpty()) << "the copy opens nothing";
}

TEST_F(LibraryScreen, SortMenuMarksTheFieldAndManualOrderSwitchesFirstThenStartsARun)
{
    LibraryModel &model = open();
    struct Step {
        QString choose;
        SortState after;
    };
    // Starts manual (the notebook list's default); each choice reads the menu afresh.
    const Step steps[] = {
        {u"Title"_s, {NoteSort::title, true}},
        {u"Title"_s, {NoteSort::title, false}},
        {u"Date created"_s, {NoteSort::dateCreated, false}},
        {u"Last modified"_s, {NoteSort::dateModified, false}},
        {u"Manual order"_s, {NoteSort::manual, true}},
    };
    for (const Step &step : steps) {
        prompts->chooseMenuItem(step.choose);
        model.openSortMenu(nullptr);
        EXPECT_EQ(container->read(notebookSortProvider), step.after) << step.choose.toStdString();
        // Also holds for the last step: the choice that switches to manual order only switches. A
        // run needs a second choice, made below.
        EXPECT_FALSE(run().active) << "no run while the sort was not manual";
        // The checks after this expect an arrow on the marked field, but manual order is marked
        // with a pen, so it is checked after the loop.
        if (step.after.sort == NoteSort::manual)
            break;
        // Opened again without a scripted choice, just to read the marks; the sort stays as the
        // step left it.
        model.openSortMenu(nullptr);
        const QList<SheetMenuItem> items = prompts->menus().last().items;
        ASSERT_EQ(items.size(), 4);
        const int marked = int(std::find_if(items.cbegin(), items.cend(), [](const auto &i) { return i.selected; })
                               - items.cbegin());
        EXPECT_EQ(items.at(marked).label, step.choose);
        EXPECT_EQ(items.at(marked).trailingIcon, step.after.ascending ? u"arrowUp"_s : u"arrowDown"_s);
        EXPECT_TRUE(items.at(3).trailingIcon.isEmpty());
    }
    model.openSortMenu(nullptr);
    EXPECT_TRUE(prompts->menus().last().items.at(3).selected);
    EXPECT_EQ(prompts->menus().last().items.at(3).trailingIcon, u"pen"_s);
    prompts->chooseMenuItem(u"Manual order"_s);
    // The sort is already manual, so the same entry now starts a run instead of switching.
    model.openSortMenu(nullptr);
    EXPECT_TRUE(run().active);
    // A run over the list of notebooks has no scope.
    EXPECT_EQ(run().scope, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model.editing(); }));
}

TEST_F(LibraryScreen, DoneStoresTheHeldOrderThenTheSortThenEndsEvenWithoutAMove)
{
    // A title sort on screen; the run still starts from the stored positions.
    container->notifier(notebookSortProvider).select(NoteSort::title);
    LibraryModel &model = open();
    // Waits for the title order to be on screen first; otherwise the run's different order below
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return shown(model).first() == u"Recipes (0)"_s; }));
    model.beginNotebookEdit();
    // The ids follow the stored positions although the rows still show Recipes first. Seeding from
    // the screen would save the title order on Done.
    EXPECT_EQ(run().ids, (QStringList{work, trips, recipes}));
    ASSERT_TRUE(waitUntil([&] { return model.editing() && shown(model).first() == u"Work (0)"_s; }));

    // No row was moved, yet Done has to switch the sort to manual, or the list would fall back to
    // the title order.
    syncWait(model.runConfirmNotebookEdit());
    EXPECT_FALSE(run().active);
    EXPECT_EQ(container->read(notebookSortProvider), (SortState{NoteSort::manual, true}));
    EXPECT_EQ(storedOrder(), (QStringList{work, trips, recipes}));

    // A notebook trashed by another device drops out of the rows; Done stores the ids held.
    model.beginNotebookEdit();
    // Moves the row at index 2 to index 0: Work, Trips, Recipes becomes Recipes, Work, Trips.
    model.moveInRun(2, 0);
    EXPECT_EQ(run().ids, (QStringList{recipes, work, trips}));
    syncWait(repo().deleteNotebook(work));
    // The deletion went straight to the repository, past the model, so the providers have to be
    // told to read again.
    refreshNotesContainer(*container);
    ASSERT_TRUE(waitUntil([&] { return shown(model) == QStringList{u"Recipes (0)"_s, u"Trips (0)"_s}; }));
    // The run still holds the deleted notebook's id. Saving passes over it, and the two that are
    // left keep their order, Recipes before Trips.
    syncWait(model.runConfirmNotebookEdit());
    EXPECT_EQ(storedOrder(), (QStringList{recipes, trips}));
    ASSERT_TRUE(waitUntil([&] { return !model.editing() && shown(model).size() == 2; }));
    // An id that no longer exists must not surface as an uncaught error either.
    EXPECT_EQ(uncaught, 0);
}

TEST_F(LibraryScreen, PresetReordersTheRunAndCancelLeavesTheStoredOrder)
{
    LibraryModel &model = open();
    model.beginNotebookEdit();
    prompts->chooseMenuItem(u"Title"_s);
    model.openPresetMenu(nullptr);
    // Manual order is not offered here: a preset rearranges the run that is already open, so only
    // the three computed orders make sense.
    EXPECT_EQ(lastMenu(), (QStringList{u"Date created"_s, u"Last modified"_s, u"Title"_s}));
    // By title the ids become Recipes, Trips, Work. The preset changes the ids held by the run and
    // not the store, as the cancel below shows.
    ASSERT_TRUE(waitUntil([&] { return run().ids == QStringList{recipes, trips, work}; }));
    EXPECT_TRUE(run().active);
    ASSERT_TRUE(waitUntil([&] { return shown(model).first() == u"Recipes (0)"_s; }));

    // Ids the run holds that no notebook has are skipped.
    container->notifier(notebookManualEditProvider).reseed({u"gone"_s, trips, work, recipes});
    // Read without waiting: the notebooks are loaded, and the rows follow the run's ids as they
    // change. The unknown id leaves no gap.
    EXPECT_EQ(shown(model), (QStringList{u"Trips (0)"_s, u"Work (0)"_s, u"Recipes (0)"_s}));

    model.cancelNotebookEdit();
    EXPECT_FALSE(run().active);
    // Neither the preset nor the reseeding was written, so the order is still the one from
    // creation.
    EXPECT_EQ(storedOrder(), (QStringList{work, trips, recipes}));
    EXPECT_EQ(container->read(notebookSortProvider), (SortState{NoteSort::manual, true}));
}

TEST_F(LibraryScreen, ARunShowsNoMenuAndOpensNothing)
{
    LibraryModel &model = open();
    model.beginNotebookEdit();
    // The three calls below must meet a model that already knows of the run, or they would act as
    // in the normal list.
    ASSERT_TRUE(waitUntil([&] { return model.editing(); }));
    model.open(0);
    model.openMenu(0, nullptr);
    model.openMenuAt(0, QPointF(1, 1));
    EXPECT_TRUE(router->calls().isEmpty());
    EXPECT_TRUE(prompts->menus().isEmpty());
}

TEST_F(LibraryScreen, NewNotebookAsksForANameCreatesItAndOpensNothing)
{
    LibraryModel &model = open();
    // No name stands for a cancelled prompt: the call ends normally and creates nothing.
    prompts->answerName(std::nullopt);
    syncWait(model.createNotebook());
    EXPECT_EQ(model.rows()->rows().size(), 3);

    prompts->answerName(u"Garden"_s);
    syncWait(model.createNotebook());
    const NamePrompt asked = prompts->names().last();
    EXPECT_EQ(asked.title, u"New notebook"_s);
    EXPECT_EQ(asked.hint, u"Notebook name"_s);
    EXPECT_EQ(asked.confirmLabel, u"Create"_s);
    // A new notebook takes the last place of the manual order. The router stays empty, so the user
    // remains in the library.
    ASSERT_TRUE(waitUntil([&] { return shown(model).last() == u"Garden (0)"_s; }));
    EXPECT_TRUE(router->calls().isEmpty());
    EXPECT_TRUE(static_cast<bool>(model.addSheetOptions().onNewNotebook));
    // The library's add sheet offers a new notebook but leaves the folder action unset.
    EXPECT_FALSE(static_cast<bool>(model.addSheetOptions().onNewFolder));
}

TEST_F(LibraryScreen, SettingsReplaceTheLocationInTheTwoPaneLayoutAndArePushedOtherwise)
{
    LibraryModel &model = open();
    // 1280 is wide enough for two panes, where the settings replace the location with "go"; at 720
    // they are pushed on top. The width is read at the time of the call, so one model covers both.
    for (const int width : {1280, 720}) {
        container->notifier(windowWidthProvider).setState(width);
        model.openSettings();
    }
    model.openSearch();
    EXPECT_EQ(router->calls(), (QStringList{u"go /settings"_s, u"push /settings"_s, u"push /search"_s}));
}

TEST_F(LibraryScreen, TheSyncBannerShowsOnlyDuringTheFirstPass)
{
    LibraryModel &model = open();
    auto &sync = container->notifier(syncControllerProvider);
    struct Case {
        SyncPhase phase;
        bool firstRun;
        bool shown;
    };
    // Both conditions are needed: a pass must be running and it must be the first. The second case
    // is an ordinary later sync, which shows no banner.
    const Case cases[] = {{SyncPhase::syncing, true, true},
                          {SyncPhase::syncing, false, false},
                          {SyncPhase::idle, false, false},
                          {SyncPhase::disabled, false, false}};
    for (const Case &c : cases) {
        SyncStatus status;
        status.phase = c.phase;
        status.firstRun = c.firstRun;
        sync.setState(status);
        // Read straight after setState(), so the flag has to follow the status without a turn of
        // the event loop.
        EXPECT_EQ(model.firstSyncRunning(), c.shown);
    }
}

TEST_F(LibraryScreen, TheModelOfferIsMadeOnceAndWaitsPastAFailedCheck)
{
    LibraryModel &first = open();
    // The first check is already waiting at its gate since the screen opened, so it is answered
    // without a reload.
    answerModels(false, true);
    ASSERT_TRUE(waitUntil([&] { return container->read(modelsAvailableProvider).hasError(); }));
    // Were the failure taken as "no models", the offer would appear for a folder that merely could
    // not be read, and would be used up.
    EXPECT_FALSE(first.modelsSeen()) << "a failure with no value before it is no answer";

    reloadModels(false);
    ASSERT_TRUE(waitUntil([&] { return prompts->confirms().size() == 1; }));
    EXPECT_EQ(prompts->confirms().at(0).title, u"Set up on-device AI"_s);
    // Stored in the preferences, so it outlasts the model that made the offer and also holds back
    // the second screen below.
    EXPECT_EQ(preferences->getBool(QString::fromUtf16(kModelsDownloadPromptedKey)), true) << "marked as shown";

    // Later answers and later screens never ask again.
    reloadModels(false);
    LibraryModel &second = open();
    ASSERT_TRUE(waitUntil([&] { return second.modelsSeen(); }));
    // Gives an offer that was wrongly queued the chance to appear before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts->confirms().size(), 1);
}

TEST_F(LibraryScreen, TheModelOfferIsNeverMadeWithTheModelsPresent)
{
    // Started before the answer, so that this load takes the gate that answerModels() opens. The
    // value is then held before any screen exists.
    auto reading = container->readFuture(modelsAvailableProvider);
    answerModels(true);
    ASSERT_TRUE(syncWait(std::move(reading)));
    LibraryModel &model = open();
    EXPECT_TRUE(model.modelsSeen()) << "a value held when the screen starts is its first answer";

    // Gone later (deleted in the settings): the first answer was the one that counted.
    reloadModels(false);
    ASSERT_TRUE(waitUntil([&] { return !container->read(modelsAvailableProvider).isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts->confirms().isEmpty());
    // The mark is written only with an offer, so a key that is missing shows that none was made,
    // not just that no dialog was recorded.
    EXPECT_FALSE(preferences->containsKey(QString::fromUtf16(kModelsDownloadPromptedKey)));
}

TEST_F(LibraryScreen, TheModelOfferShowsOnAFirstStartWhoseCheckNeedsNoWait)
{
    // The real check only looks at two files: its answer is there as soon as anything listens.
    container.reset();
    // The scripted check cannot answer without a wait, so the container is built anew with a fixed
    // value. This comes before any model is opened, so none is left on the old one.
    std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        noteRepositoryProvider.overrideWithValue(borrowed),
        preferencesProvider.overrideWithValue(preferences),
        promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
        routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
        modelsAvailableProvider.overrideWithValue(false),
        deviceRamProvider.overrideWithValue(std::optional<qint64>()),
        captureControllerProvider.overrideWith(
            [] { return std::shared_ptr<CaptureController>(std::make_shared<FakeCaptureController>()); }),
    });
    LibraryModel &model = open();
    // The answer arrives while the model is starting, before it can see any change from loading to
    // loaded. It must still count as the first one.
    EXPECT_TRUE(model.modelsSeen());
    // The device's memory is unknown in this set-up, and the offer is made all the same.
    ASSERT_TRUE(waitUntil([&] { return prompts->confirms().size() == 1; }));
}

} // namespace
} // namespace orvane::test
