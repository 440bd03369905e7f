// The search screen's model over a real store: the 200 ms pause before the query follows the
// field, the hint, loading, failure and no-match states, the result cards with their selection,
// opening a result with the results as the arrow keys' order, and the back button.

#include "features/library/search_model.h"

#include "core/app/preferences_provider.h"
#include "core/data/note_repository_provider.h"
#include "features/capture/capture_providers.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/reading_pane_model.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include "support/fake_capture_controller.h"
#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/test_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Runs the search model without QML, over the fixture's store and with the typing pause driven by
// a test clock. open() builds a container whose search provider notes each query in `searches`
// before it runs or fails, and starts a model on it; search() types, advances the clock by the
// whole pause and waits until loading is over. The tests then read the model's rows, the selection
// and order held in the container, and the calls the router recorded. Panes and model are started
// on the container by reference, so they go before it, and it goes before the store.
class SearchScreen : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        notebookId = createNotebook(u"Field notes"_s);
    }
    void TearDown() override
    {
        panes.clear();
        model.reset();
        container.reset();
        NoteStoreTest::TearDown();
    }

    /// A container over the test's store whose searches are recorded (and run for real unless
    /// `failing`), and a started model on it.
    SearchModel &open(bool failing = false)
    {
        // A test may call this twice. The second call destroys the first model, so references
        // returned earlier are dead from here on, while `searches` and the router's calls carry
        // over.
        panes.clear();
        model.reset();
        container.reset();
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        auto capture = std::make_shared<FakeCaptureController>();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
            captureControllerProvider.overrideWith([capture] { return std::shared_ptr<CaptureController>(capture); }),
            searchProvider.overrideWith([this, failing](Ref &ref, const QString &query) -> QCoro::Task<QList<Note>> {
                // Recorded before the failure branch, so a failing search counts as a run too. The
                // throw happens inside a coroutine and therefore surfaces where the task is
                // awaited, not where it is created.
                searches.append(query);
                if (failing)
                    throw std::runtime_error("database disk image is malformed");
                auto searching = orvane::detail::loadSearch(ref, query);
                co_return co_await searching;
            }),
        });
        model = std::make_unique<SearchModel>();
        model->start(*container);
        return *model;
    }

    /// Types `text` and lets the pause pass; waits until the results are there.
    void search(const QString &text)
    {
        model->setText(text);
        // The clock moves by exactly the model's own pause, which is just enough for the pending
        // text to become the query.
        clock.advance(SearchModel::kDebounce);
        // Blank text gives the hint, which is not loading either, so the wait ends at once in that
        // case.
        EXPECT_TRUE(waitUntil([this] { return model->status() != u"loading"_s; }));
    }

    QStringList titles() const
    {
        QStringList result;
        for (const NoteCardRow &row : model->results()->rows())
            result.append(row.title);
        return result;
    }
    // Ids of the highlighted cards in result order; empty when no card is selected.
    QStringList selectedIds() const
    {
        QStringList result;
        for (const NoteCardRow &row : model->results()->rows()) {
            if (row.selected)
                result.append(row.id);
        }
        return result;
    }

    /// A reading pane on `noteId`, as the reading host makes it in the two-pane layout.
    ReadingPaneModel &pane(const QString &noteId, bool inPane = true)
    {
        auto made = std::make_unique<ReadingPaneModel>();
        made->setNoteId(noteId);
        // The note and the layout are set before start(), so the first load already has both.
        made->setInPane(inPane);
        made->start(*container);
        EXPECT_TRUE(waitUntil([&] { return made->status() != u"loading"_s; }));
        // The vector holds pointers, so a later pane() call that makes it grow does not move the
        // models and earlier references stay valid.
        panes.push_back(std::move(made));
        return *panes.back();
    }

    TestClock clock;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/search"_s);
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<SearchModel> model;
    std::vector<std::unique_ptr<ReadingPaneModel>> panes;
    QStringList searches;
    QString notebookId;
};

TEST_F(SearchScreen, TypingQuicklyRunsOneSearchForTheTextAfterThePause)
{
    create(u"Shore walk"_s, {u"abc reeds"_s}, notebookId);
    SearchModel &vm = open();
    EXPECT_EQ(vm.status(), u"hint"_s);
    EXPECT_EQ(vm.message(), u"Find a word, a name, a phrase."_s);

    // The keys fall at 0, 50 and 100 ms and each one restarts the pause. When the loop ends the
    // clock stands at 150 ms, 50 ms after the last key.
    for (const QString &text : {u"a"_s, u"ab"_s, u"abc"_s}) {
        vm.setText(text);
        clock.advance(50ms);
    }
    // 50 + 149 = 199 ms since "abc", one short of the pause; the single millisecond further down
    // completes it.
    clock.advance(149ms);
    EXPECT_TRUE(searches.isEmpty()) << "199 ms after the last key nothing has run";
    EXPECT_EQ(vm.query(), QString());
    clock.advance(1ms);
    EXPECT_EQ(vm.query(), u"abc"_s);
    ASSERT_TRUE(waitUntil([&] { return vm.status() == u"results"_s; }));
    // One entry shows that neither "a" nor "ab" was ever searched for.
    EXPECT_EQ(searches, QStringList{u"abc"_s});
    EXPECT_EQ(titles(), QStringList{u"Shore walk"_s});
}

TEST_F(SearchScreen, BlankOrClearedTextShowsTheHintWithoutSearching)
{
    create(u"Shore walk"_s, {u"reeds"_s}, notebookId);
    SearchModel &vm = open();
    search(u"  \t "_s);
    EXPECT_EQ(vm.query(), QString()) << "trimmed";
    EXPECT_EQ(vm.status(), u"hint"_s);
    EXPECT_TRUE(searches.isEmpty());

    search(u"  reeds "_s);
    EXPECT_EQ(vm.query(), u"reeds"_s);
    EXPECT_EQ(vm.status(), u"results"_s);

    // Clearing the field goes through the same pause as typing: at 199 ms the old cards still
    // stand, at 200 ms the hint replaces them.
    vm.setText(QString());
    clock.advance(199ms);
    EXPECT_EQ(vm.status(), u"results"_s) << "the results stay until the pause has passed";
    clock.advance(1ms);
    EXPECT_EQ(vm.status(), u"hint"_s);
    EXPECT_TRUE(vm.results()->rows().isEmpty());
    // The blank text before and the clearing after added no search of their own.
    EXPECT_EQ(searches, QStringList{u"reeds"_s});
}

TEST_F(SearchScreen, NoMatchAndAFailingSearchSayWhatHappened)
{
    create(u"Shore walk"_s, {u"reeds"_s}, notebookId);
    SearchModel &quiet = open();
    search(u"glacier"_s);
    EXPECT_EQ(quiet.status(), u"empty"_s);
    EXPECT_EQ(quiet.message(), u"No matches."_s);

    // `quiet` dangles after this call, which is why its checks are finished above.
    SearchModel &broken = open(/*failing=*/true);
    // The note does contain "reeds", so the empty rows below come from the failure and not from a
    // lack of matches.
    search(u"reeds"_s);
    EXPECT_EQ(broken.status(), u"error"_s);
    EXPECT_EQ(broken.errorText(), u"database disk image is malformed"_s);
    EXPECT_TRUE(broken.results()->rows().isEmpty());
}

TEST_F(SearchScreen, ModelGoneBeforeThePauseEndsRunsNothing)
{
    SearchModel &vm = open();
    vm.setText(u"reeds"_s);
    // The pause is still pending here and `vm` dangles from now on. Advancing 500 ms goes well
    // past the 200 ms, so a timer that had outlived the model would have fired.
    model.reset();
    clock.advance(500ms);
    EXPECT_TRUE(searches.isEmpty());
}

TEST_F(SearchScreen, ResultsAreCardsWithTheirTimeAndNoPinMark)
{
    const QString id = create(u"Shore walk"_s, {u"The reeds came back."_s}, notebookId);
    // The note is pinned in the store, so the unpinned card below is a choice of the results list
    // and not simply the note's state.
    syncWait(repo().setPinned(id, true));
    open();
    search(u"reeds"_s);
    ASSERT_EQ(model->results()->rows().size(), 1);
    const NoteCardRow row = model->results()->rows().at(0);
    // The same search made directly on the store supplies the expected preview and time, so the
    // test need not know how either is worded.
    const Note listed = syncWait(repo().search(u"reeds"_s)).at(0);
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.title, u"Shore walk"_s);
    EXPECT_EQ(row.preview, listed.preview);
    EXPECT_FALSE(row.preview.isEmpty());
    EXPECT_EQ(row.meta, listed.listTime);
    EXPECT_FALSE(row.pinned) << "results carry no pin mark";
}

TEST_F(SearchScreen, OpeningAResultStepsThroughTheResultsInTheReadingPane)
{
    const QString first = create(u"Reeds one"_s, {u"reeds"_s}, notebookId);
    const QString second = create(u"Reeds two"_s, {u"reeds reeds"_s}, notebookId);
    const QString third = create(u"Reeds three"_s, {u"reeds reeds reeds"_s}, notebookId);
    SearchModel &vm = open();
    // Wide enough for two panes; the end of the test narrows the window to 700, where there is
    // only one.
    container->notifier(windowWidthProvider).setState(1280);
    search(u"reeds"_s);
    ASSERT_EQ(vm.results()->rows().size(), 3);
    // The ranking is not assumed. The order is taken from the model, checked to hold the same
    // three notes, and then used as the reference for every step.
    QStringList order;
    for (const NoteCardRow &row : vm.results()->rows())
        order.append(row.id);
    EXPECT_EQ(QSet<QString>(order.cbegin(), order.cend()), (QSet<QString>{first, second, third}));
    EXPECT_TRUE(selectedIds().isEmpty());

    vm.open(1);
    ASSERT_TRUE(waitUntil([&] { return container->read(selectedNoteProvider) == order.at(1); }));
    EXPECT_EQ(container->read(noteNavOrderProvider), order) << "every result, in result order";
    EXPECT_EQ(selectedIds(), QStringList{order.at(1)}) << "the opened card is highlighted";

    // From the middle result, index 1, Right moves the selection on to index 2, and the
    // highlighted card follows.
    EXPECT_TRUE(pane(order.at(1)).handleKey(Qt::Key_Right, Qt::NoModifier, false));
    EXPECT_EQ(container->read(selectedNoteProvider), order.at(2));
    EXPECT_EQ(selectedIds(), QStringList{order.at(2)});

    // The selection is set directly to the first result, so that Left has nowhere to go.
    container->notifier(selectedNoteProvider).setState(order.at(0));
    pane(order.at(0)).handleKey(Qt::Key_Left, Qt::NoModifier, false);
    EXPECT_EQ(container->read(selectedNoteProvider), order.at(0)) << "Left on the first result does nothing";

    // One pane: nothing is highlighted, and a result opens on its own page.
    container->notifier(windowWidthProvider).setState(700);
    EXPECT_TRUE(waitUntil([&] { return selectedIds().isEmpty(); }));
    vm.open(2);
    ASSERT_TRUE(waitUntil([&] { return !router->calls().isEmpty(); }));
    // A single entry also proves that opening a result in the two-pane layout called no route.
    EXPECT_EQ(router->calls(), QStringList{u"push /note/"_s + order.at(2)});
}

TEST_F(SearchScreen, AResultTrashedMeanwhileOpensAsNotFound)
{
    const QString id = create(u"Shore walk"_s, {u"reeds"_s}, notebookId);
    open();
    container->notifier(windowWidthProvider).setState(1280);
    search(u"reeds"_s);
    // Trashed straight in the store, behind the model's back, so the card is still listed and
    // index 0 can be opened.
    syncWait(repo().trashNote(id));
    model->open(0);
    ASSERT_TRUE(waitUntil([&] { return container->read(selectedNoteProvider) == id; }));
    // The selection is made all the same; it is the pane that finds the note gone.
    EXPECT_EQ(pane(id).status(), u"missing"_s);
}

TEST_F(SearchScreen, BackPopsOrGoesHomeWhenThereIsNothingToPop)
{
    SearchModel &vm = open();
    router->push(u"/search"_s);
    // Only the log of calls is emptied. The pushed page stays on the stack, as the pop that
    // follows shows.
    router->clear();
    vm.back();
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});

    router->clear();
    vm.back();
    EXPECT_EQ(router->calls(), QStringList{u"go /"_s}) << "opened from the rail, the search is the only page";
}

} // namespace
} // namespace orvane::test
