/*
 * Seeds the demo library through its repository and then shows the search, Trash or notebook
 * screen. Each scene wraps the demo's load hook, so the seeding starts only after the demo has
 * opened. Scenes that add or trash something refresh the notes providers before they navigate, and
 * then wait for named items or a model's status. The search and mixed Trash scenes also move the
 * test clock. Most waits that run out leave a warning or simply let the scene go on, so a wrong
 * picture is the visible sign of a missed step.
 */
#include "support/ui/list_screen_fixtures.h"

#include "core/data/note_repository_provider.h"
#include "core/data/notes/new_note.h"
#include "core/data/notes/note_repository.h"
#include "core/app/sort_controllers.h"
#include "features/library/notebook_screen_model.h"
#include "features/library/search_model.h"
#include "features/notes/providers/notes_refresh.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"
#include "support/sync_wait.h"

#include <QQuickItem>
#include <QTest>

#include <chrono>

namespace orvane::test {

namespace {

using namespace std::chrono_literals;

// One minute in microseconds: 60 s of 1,000,000 each.
constexpr qint64 kMinuteMicros = 60'000'000;

// The demo's notebook named `name`.
QString notebookNamed(NoteRepository &repository, const QString &name)
{
    // The first notebook with the name wins. Without a match the result is an empty id, after a
    // warning.
    for (const Notebook &notebook : syncWait(repository.getNotebooks())) {
        if (notebook.name == name)
            return notebook.id;
    }
    qWarning("The demo library has no notebook %s", qPrintable(name));
    return {};
}

// Builds a note with one paragraph block for each text, in the given order, and waits for it to be
// stored. The result identifies the note in later calls such as setPinned and trashNote. Without a
// folder id, folderId stays unset.
QString addNote(NoteRepository &repository, const QString &notebookId, const QString &title,
                const QStringList &paragraphs, std::optional<QString> folderId = std::nullopt)
{
    NewNote note;
    note.title = title;
    note.notebookId = notebookId;
    note.folderId = std::move(folderId);
    for (const QString &text : paragraphs)
        note.blocks.append(NoteBlock{QString(), NoteBlockType::paragraph, text, 0});
    return syncWait(repository.createNote(note));
}

// Runs the demo fixture, then `then` with its open library.
void afterDemo(UiFixtureContext &context, const UiFixture &demo,
               std::function<void(QmlHarness &, NoteRepository &)> then)
{
    demo(context);
    // The capture copies the demo's own hook before the assignment replaces it; taken any later,
    // the demo's loading step would be lost.
    context.afterLoad = [opened = context.afterLoad, then = std::move(then)](QmlHarness &ui) {
        opened(ui);
        // This shared pointer keeps the repository alive while `then` runs. `then` gets a plain
        // reference, so it should finish its work before returning and not store it.
        const std::shared_ptr<NoteRepository> repository =
            syncWait(ui.container().readFuture(noteRepositoryProvider));
        then(ui, *repository);
    };
}

// Shows `location` unless the scene was opened there.
void showLocation(QmlHarness &ui, const QString &location)
{
    const std::shared_ptr<Router> router = ui.container().read(routerProvider);
    // Pushes onto the current location instead of replacing it. The pause below applies in both
    // cases, since a scene opened at this location may still be entering.
    if (router->location() != location)
        router->push(location);
    // Let the page's entrance end.
    QTest::qWait(500);
    ui.settle();
}

// The Trash on its route, or, on a settings route of the two-pane layout, in the settings pane.
void showTrash(QmlHarness &ui)
{
    ProviderContainer &container = ui.container();
    // Both conditions are needed for the settings pane: a location under "/settings" and the
    // expanded layout. A settings route in the narrow layout goes to "/trash", and so does the
    // expanded layout on "/".
    if (!container.read(routerProvider)->location().startsWith(QStringLiteral("/settings")) || !isExpanded(container)) {
        showLocation(ui, QStringLiteral("/trash"));
        return;
    }
    container.notifier(settingsPaneProvider).open(SettingsPane::trash);
    // Let the page's entrance end.
    QTest::qWait(500);
    ui.settle();
}

} // namespace

void searchResultsFixture(UiFixtureContext &context, const UiFixture &demo)
{
    // The pointer is copied out so that the hook, which runs later, does not hold a reference to
    // the context.
    TestClock *clock = context.clock;
    afterDemo(context, demo, [clock](QmlHarness &ui, NoteRepository &repository) {
        const QString field = notebookNamed(repository, QStringLiteral("Field notes"));
        const QString work = notebookNamed(repository, QStringLiteral("Work"));
        const QString birds = addNote(
            repository, field, QStringLiteral("Shore birds at dusk"),
            {QStringLiteral("Two herons stood on the shore below the car park, and a line of geese crossed the water "
                            "just before the light went.")});
        syncWait(repository.setPinned(birds, true));
        addNote(repository, work, QStringLiteral("Shoreline survey: what to ask the committee"),
                {QStringLiteral("Keep the survey short. Every question about the shoreline repairs has to map to "
                                "something we report.")});
        addNote(repository, field, QStringLiteral("Ferry times for the south shore"),
                {QStringLiteral("First ferry at 7:10, then every forty minutes until the evening.")});
        // The notes were written directly to the repository, so the providers are refreshed before
        // the search screen opens.
        refreshNotesContainer(ui.container());
        showLocation(ui, QStringLiteral("/search"));

        QQuickItem *input = ui.find(QStringLiteral("searchField"));
        if (!input) {
            qWarning("The search field never showed");
            return;
        }
        input->setProperty("text", QStringLiteral("shore"));
        // The pause after typing is made on the test clock; the wait below then gives the results
        // real time to arrive.
        clock->advance(250ms);
        // Results are numbered from zero, so the presence of searchResult1 means that there are at
        // least two, which open(1) below relies on.
        if (!waitUntil([&ui] { return ui.find(QStringLiteral("searchResult1")) != nullptr; })) {
            qWarning("The search results never showed");
            return;
        }
        ui.settle();
        // As a tap on the second card would (ui_shot has no widgets application to click with).
        auto *search = ui.find(QStringLiteral("searchScreen"))->findChild<SearchModel *>();
        if (search)
            search->open(1);
        // The outcome is not checked: if no title shows within 3 s, the scene goes on with what is
        // on screen.
        waitUntil([&ui] { return ui.find(QStringLiteral("readingPaneTitle")) != nullptr; }, 3s);
        QTest::qWait(600);
        ui.settle();
    });
}

void trashMixedFixture(UiFixtureContext &context, const UiFixture &demo)
{
    TestClock *clock = context.clock;
    afterDemo(context, demo, [clock](QmlHarness &ui, NoteRepository &repository) {
        const QString field = notebookNamed(repository, QStringLiteral("Field notes"));
        const QString work = notebookNamed(repository, QStringLiteral("Work"));
        // Moves the current time forward between the trashing steps, so that the items get
        // different ages. For example, later(12) adds 12 × 60,000,000 = 720,000,000 microseconds.
        const auto later = [clock](qint64 minutes) {
            clock->clock().setNowMicros(clock->nowMicros() + minutes * kMinuteMicros);
        };

        // The containers differ in content: this notebook holds three notes, "Scratch" none, and
        // the "Drafts" folder one.
        const QString old = syncWait(repository.createNotebook(QStringLiteral("Old projects")));
        for (const QString &title : {QStringLiteral("Kitchen plans"), QStringLiteral("Garden shed quotes"),
                                     QStringLiteral("Bike repair list")})
            addNote(repository, old, title, {QStringLiteral("Kept for the record.")});
        const QString scratch = syncWait(repository.createNotebook(QStringLiteral("Scratch")));
        const QString drafts = syncWait(repository.createFolder(work, QStringLiteral("Drafts"), std::nullopt));
        addNote(repository, work, QStringLiteral("Budget draft v1"), {QStringLiteral("Superseded.")}, drafts);

        const QString parking = addNote(
            repository, field, QStringLiteral("Parking at the north trailhead"),
            {QStringLiteral("The upper car park fills by nine on weekends; the lower one has room until eleven.")});
        const QString standup = addNote(
            repository, work, QStringLiteral("Stand-up, Tuesday"),
            {QStringLiteral("Tom is still chasing the crash on older tablets; the launch date holds for now.")});
        const QString grocery = addNote(repository, field, QStringLiteral("Groceries"),
                                        {QStringLiteral("Oats, lemons, coffee, a new notebook for the car.")});
        const QString idea = addNote(
            repository, work,
            QStringLiteral("An idea for the afternoon session that got longer than it should have"),
            {QStringLiteral("Each group brings three quotes from the transcripts that surprised them, and we read "
                            "them out loud before anyone looks at a number.")});

        // Everything was created before this point, so only the times of trashing differ. The
        // steps add 43 h, 4 h 48 min and 12 min, which makes 48 h in total. At the end the first
        // pair is 48 h old, the stand-up note and the drafts 5 h, the groceries and "Scratch" 12
        // min, and the last note is new. Changing one step shifts the age of everything trashed
        // before it.
        syncWait(repository.trashNote(parking));
        syncWait(repository.trashNotebook(old));
        later(43 * 60);
        syncWait(repository.trashNote(standup));
        syncWait(repository.trashFolder(drafts));
        later(4 * 60 + 48);
        syncWait(repository.trashNote(grocery));
        syncWait(repository.trashNotebook(scratch));
        later(12);
        syncWait(repository.trashNote(idea));

        refreshNotesContainer(ui.container());
        showTrash(ui);
        // Waits for the second row, at most 3 s; a timeout does not stop the scene.
        waitUntil([&ui] { return ui.find(QStringLiteral("trashRow1")) != nullptr; }, 3s);
        ui.settle();
    });
}

void trashEmptyFixture(UiFixtureContext &context, const UiFixture &demo)
{
    // Adds and trashes nothing, so the scene is empty only as long as the demo itself leaves the
    // Trash empty.
    afterDemo(context, demo, [](QmlHarness &ui, NoteRepository &) { showTrash(ui); });
}

void notebookReorderFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui, NoteRepository &repository) {
        const QString field = notebookNamed(repository, QStringLiteral("Field notes"));
        addNote(repository, field, QStringLiteral("Heron count, second week"),
                {QStringLiteral("Eleven herons on the east bank, three more than last week.")});
        addNote(repository, field, QStringLiteral("Questions for the warden"),
                {QStringLiteral("Ask about the path closure and when the boardwalk reopens.")});
        ProviderContainer &container = ui.container();
        // The manual order is selected before the page opens, because the reorder run works on
        // that order.
        container.notifier(noteSortProvider).select(NoteSort::manual);
        refreshNotesContainer(container);
        showLocation(ui, QStringLiteral("/notebook/") + field);
        auto *screen = ui.find(QStringLiteral("notebookScreen"));
        auto *model = screen ? screen->findChild<NotebookScreenModel *>() : nullptr;
        // The edit may begin only once the notes are listed; a missing screen or model takes the
        // same way out as a timeout.
        if (!model || !waitUntil([model] { return model->status() == QStringLiteral("list"); })) {
            qWarning("The notebook screen never listed its notes");
            return;
        }
        model->beginNoteEdit();
        QTest::qWait(300);
        ui.settle();
    });
}

} // namespace orvane::test
