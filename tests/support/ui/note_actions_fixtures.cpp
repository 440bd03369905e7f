/*
 * Opens the dialogs and the history that belong to one demo note. The menu and find-and-replace
 * scenes open the note's page first and hand its model to the action. The version scenes instead
 * seed rows into the database for a history screen that is already on show, and the preview scene
 * builds on the list scene by wrapping its hook. All of them use the app's own prompts, since
 * scripted ones would draw nothing to capture.
 */
#include "support/ui/note_actions_fixtures.h"

#include "core/app/app_folders.h"
#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/data/notes/note_version.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/prompts.h"
#include "features/notes/find_replace_action.h"
#include "features/notes/note_menu.h"
#include "features/notes/providers/notes_refresh.h"
#include "features/notes/reading_pane_model.h"
#include "features/notes/version_history_model.h"
#include "platform/time/clock.h"
#include "router/navigation_actions.h"
#include "support/sync_wait.h"
#include "support/ui/fixture_steps.h"

#include <QQuickItem>
#include <QTest>

namespace orvane::test {

namespace {

const QString kDemoNote = QStringLiteral("prose-1");

// Opens the demo note as the library would, and waits for its page.
ReadingPaneModel *openDemoNote(QmlHarness &ui)
{
    // Started detached; the wait for the title tells when the page is there. A timeout only warns,
    // and callers notice a missing page by the null result.
    runDetached(openNote(ui.container(), kDemoNote, {kDemoNote}));
    if (!waitUntil([&] { return ui.find(QStringLiteral("readingPaneTitle")) != nullptr; }))
        qWarning("The demo note never opened");
    QTest::qWait(600);
    ui.settle();
    QObject *pane = ui.find(QStringLiteral("noteReadingPane"));
    // The model comes out of the item's property as a plain QObject, so the cast also gives null
    // when the property holds something else.
    return pane ? qobject_cast<ReadingPaneModel *>(pane->property("model").value<QObject *>()) : nullptr;
}

} // namespace

void noteMenuFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoWithHostedPrompts(context, demo, [](QmlHarness &ui) {
        ProviderContainer &container = ui.container();
        const std::shared_ptr<NoteRepository> repository = syncWait(container.readFuture(noteRepositoryProvider));
        // The recording's path is set before the note opens, so the page and its menu are built
        // for a note with audio. This step stores only the path and creates no file.
        syncWait(repository->updateNote(kDemoNote, NoteUpdate{.audioPath = audioDir() + QStringLiteral("/walk.m4a")}));
        refreshNotesContainer(container);
        ReadingPaneModel *pane = openDemoNote(ui);
        // Looked up after the page has opened, because the button is part of it; it is also handed
        // to the menu call below.
        auto *more = qobject_cast<QQuickItem *>(ui.find(QStringLiteral("readingPaneMore")));
        if (!pane || !more) {
            qWarning("The demo note's page has no more button");
            return;
        }
        showNoteMenu(*pane, more);
        waitForPrompt("The prompt of the fixture never showed");
    });
}

void findReplaceFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoWithHostedPrompts(context, demo, [](QmlHarness &ui) {
        ReadingPaneModel *pane = openDemoNote(ui);
        if (!pane)
            return;
        // Detached, because the dialog has to stay open while its fields are filled in.
        runDetached(findReplaceInNote(ui.container(), kDemoNote, pane));
        waitForPrompt("The prompt of the fixture never showed");
        auto *find = ui.find(QStringLiteral("findReplaceFind"));
        auto *with = ui.find(QStringLiteral("findReplaceWith"));
        if (!find || !with) {
            qWarning("The find-and-replace dialog has no fields");
            return;
        }
        // Fills in both fields and stops there; no replacement is started.
        find->setProperty("text", QStringLiteral("shore"));
        with->setProperty("text", QStringLiteral("coast"));
        ui.settle();
    });
}

void versionsFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoWithHostedPrompts(context, demo, [](QmlHarness &ui) {
        ProviderContainer &container = ui.container();
        const std::shared_ptr<NoteRepository> repository = syncWait(container.readFuture(noteRepositoryProvider));
        // The versions are dated back from the current time, so their ages stay the same whenever
        // the scene runs. The second one, for example, is 26 × 3,600,000 = 93,600,000 ms old.
        const qint64 now = Clock::current().nowMillis();
        struct Seed {
            qint64 ageMs;
            QString title;
            QString style;
            QString body;
            QString summary;
        };
        constexpr qint64 kHour = 3600 * 1000;
        // Listed from newest to oldest: 1 hour, 26 hours, 4 days and 9 days. The bodies cover
        // plain text, bold markup, an image and a bare rule, and only the last has a summary.
        const Seed seeds[] = {
            {kHour, QStringLiteral("A morning on the north shore"), QStringLiteral("prose"),
             QStringLiteral("The walk along the north shore took most of the morning, and the water was still."),
             QString()},
            {26 * kHour, QStringLiteral("North shore walk"), QStringLiteral("outline"),
             QStringLiteral("**Route:** the north shore, about six kilometres"), QString()},
            {4 * 24 * kHour, QStringLiteral("North shore walk"), QStringLiteral("outline"),
             QStringLiteral("![Map of the route](https://example.org/map.png)"), QString()},
            {9 * 24 * kHour, QStringLiteral("Voice note"), QStringLiteral("prose"), QStringLiteral("---"),
             QStringLiteral("A first recording of the walk.")},
        };
        int n = 0;
        for (const Seed &seed : seeds) {
            const QString blocks
                = NoteVersion::encodeBlocks({NoteBlock{QString(), NoteBlockType::paragraph, seed.body, 0}});
            // Inserted by SQL so that each row can carry its own past created_at. The values must
            // keep the order of the columns, and the counter gives the ids demo-version-1 to
            // demo-version-4.
            syncWait(repository->database().crdt().execute(
                QStringLiteral("INSERT INTO note_versions (id, note_id, created_at, title, style, summary, blocks) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
                {QStringLiteral("demo-version-%1").arg(++n), kDemoNote, now - seed.ageMs, seed.title, seed.style,
                 seed.summary, blocks}));
        }
        refreshNotesContainer(container);
        // Nothing here navigates to the history, so the scene must have been opened on it;
        // otherwise this wait ends in the warning.
        if (!waitUntil([&] { return ui.find(QStringLiteral("versionHistoryList")) != nullptr; }))
            qWarning("The version history never showed its list");
        QTest::qWait(300);
        ui.settle();
    });
}

void versionPreviewFixture(UiFixtureContext &context, const UiFixture &demo)
{
    // Has to come first: it sets the hook that is captured below. On load the order is then the
    // demo, the seeded versions and finally the preview.
    versionsFixture(context, demo);
    context.afterLoad = [listed = context.afterLoad](QmlHarness &ui) {
        listed(ui);
        auto *history = ui.findObject<VersionHistoryModel>(QStringLiteral("versionHistoryModel"));
        if (!history || history->rowCount() == 0) {
            qWarning("The version history has no versions to open");
            return;
        }
        // Rows count from zero, so this opens the second one.
        history->open(1);
        waitForPrompt("The prompt of the fixture never showed");
        QTest::qWait(300);
        ui.settle();
    };
}

} // namespace orvane::test
