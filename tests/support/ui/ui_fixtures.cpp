/*
 * Builds the named scenes that the UI harness can open, each by a function that fills a
 * UiFixtureContext with a root view, properties, provider overrides and an afterLoad step. Files,
 * preferences and overrides are prepared in the function itself, before the view loads; afterLoad
 * then brings the loaded scene to its moment by moving the fake clock, waiting in real time or
 * opening a prompt. Scenes build on each other: one calls another first and may then wrap the
 * afterLoad it left behind. A wait that runs out only warns, so the scene still comes up.
 * uiFixtures() maps names to these functions.
 */
#include "app/boot_splash_controller.h"
#include "core/app/app_folders.h"
#include "core/app/db_recovery_prompt_controller.h"
#include "core/app/run_detached.h"
#include "core/app/secure_store_provider.h"
#include "core/data/key_manager.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/new_note.h"
#include "core/data/notes/note_repository.h"
#include "core/data/orvane_database.h"
#include "core/app/text_scale_controller.h"
#include "core/pipeline/capture_levels.h"
#include "core/pipeline/llm_catalog.h"
#include "core/pipeline/model_providers.h"
#include "core/pipeline/model_service.h"
#include "core/pipeline/whisper_service.h"
#include "core/widgets/document/code_text.h"
#include "core/widgets/document/document_model.h"
#include "core/widgets/hosted_prompts.h"
#include "core/widgets/image_viewer.h"
#include "core/widgets/note_image_providers.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_levels_ref.h"
#include "features/capture/capture_providers.h"
#include "features/sync/merge_choice_request.h"
#include "main/app_startup_environment.h"
#include "router/navigation_actions.h"
#include "router/pane_layout.h"
#include "router/router.h"
#include "platform/secure/in_memory_secure_store.h"
#include "platform/secure/secure_store_exception.h"
#include "support/fake_capture_controller.h"
#include "support/fixtures.h"
#include "support/sync_wait.h"
#include "support/test_images.h"
#include "support/ui/account_fixtures.h"
#include "support/ui/add_sheet_fixtures.h"
#include "support/ui/editor_fixtures.h"
#include "support/ui/export_fixtures.h"
#include "support/ui/library_fixtures.h"
#include "support/ui/list_screen_fixtures.h"
#include "support/ui/move_sheet_fixtures.h"
#include "support/ui/note_actions_fixtures.h"
#include "support/ui/player_fixtures.h"
#include "support/ui/settings_fixtures.h"
#include "support/ui/account_update_fixtures.h"
#include "support/ui/ui_scene.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlProperty>
#include <QTest>

#include <chrono>
#include <cmath>


namespace orvane::test {

namespace {

// The nine text styles in their families, the colour roles, and a "Saved" toast.
void themeSpecimen(UiFixtureContext &context)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/ThemeSpecimen.qml")));
    // The toast is raised after the load, when the page that is to show it exists.
    context.afterLoad = [](QmlHarness &) { showOrvaneToast(QStringLiteral("Saved"), {.compact = true}); };
}

// The same with the largest text scale stored.
void themeSpecimenLarge(UiFixtureContext &context)
{
    // Stored before the view loads, so the page starts out at the largest scale instead of
    // changing to it on screen. The rest of the scene is the plain specimen.
    context.preferences->setDouble(QString::fromUtf16(kTextScaleKey), kTextScaleMax);
    themeSpecimen(context);
}

// Long enough to scroll: the live transcript of a few minutes of speech.
const char16_t kLiveTranscript[] =
    u"Okay, so this is the plan for the workshop on Thursday. We start at nine with coffee in the small "
    u"room, and Maya gives the overview of where the field study stands: the three sites, the interviews "
    u"we finished in March and the ones that slipped to May because of the flooding. Then we split into "
    u"two groups. The first group goes through the transcripts and tags every mention of the water "
    u"committee, and the second one drafts the survey for the autumn round. I want the survey short, "
    u"fifteen questions at most, and every question has to map to something we actually plan to report. "
    u"After lunch we bring both groups back together and compare notes. The thing I keep coming back to "
    u"is the gap between what people say in the interviews and what the records show, especially for "
    u"the second site, where the committee minutes mention repairs that nobody we spoke to remembers. "
    u"That could be a records problem or a memory problem, and the survey is our chance to find out "
    u"which. Two more things. First, the budget: we have enough left for one more trip, so we need to "
    u"decide by the end of the day whether that trip is for the follow-up interviews or for the archive "
    u"in town. Second, Daniel asked whether the students can sit in. I think yes, as long as they stay "
    u"for the whole day and not just the morning. Let me also remember to book the projector, print the "
    u"consent forms again because the old ones still have last year's address on them, and send the "
    u"agenda around by Tuesday evening so people can read the interview summaries beforehand. Oh, and one "
    u"more idea for the afternoon: instead of another round of slides, each group could bring three quotes "
    u"from the transcripts that surprised them, and we read them out loud before we look at any numbers. "
    u"It worked well last spring, and it keeps the discussion close to what people actually told us. If "
    u"the room is free after five, we can stay and sketch the outline of the report, but nobody has to.";

// Speech-like input: the level rises and falls with syllables and stops now and then.
std::shared_ptr<CaptureLevels> speechLevels()
{
    // The levels are the same on each call, with no randomness, so pictures of the orb can be
    // compared from run to run.
    auto levels = std::make_shared<CaptureLevels>();
    for (int i = 0; i < 90; ++i) {
        const double syllable = std::abs(std::sin(i * 0.45));
        // Only samples 46 to 53 are a pause. i / 18 is 2 for samples 36 to 53, and i % 18 > 9
        // leaves the last eight of them. The next group to pass the first test would start at
        // sample 90, just past the end of the loop.
        const bool pause = (i / 18) % 3 == 2 && i % 18 > 9;
        // Speech swings between 1500 and 8500, with a peak about every seven samples (pi / 0.45).
        // The pause drops to a flat 60, far below the quietest syllable.
        levels->add(pause ? 60.0 : 1500.0 + 7000.0 * syllable);
    }
    return levels;
}

// The recording stage's orb over a live transcript that the reader has scrolled up in, so the
// "Latest" pill shows.
void captureLive(UiFixtureContext &context)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/CaptureLiveFixture.qml")));
    context.properties = {
        {QStringLiteral("levels"), QVariant::fromValue(CaptureLevelsRef(speechLevels()))},
        {QStringLiteral("transcript"), QString::fromUtf16(kLiveTranscript)},
    };
    // The pointer is copied out of the context, because afterLoad runs after this function has
    // returned. The lambda then depends on the clock alone and not on the context reference.
    TestClock *clock = context.clock;
    context.afterLoad = [clock](QmlHarness &ui) {
        using namespace std::chrono_literals;
        // The orb eases toward the levels; then the view's fade-in and its scroll to the end run
        // on the real animation clock.
        clock->advance(1200ms);
        // qWait keeps the event loop running, so the animations go on while the time passes; a
        // plain sleep would freeze them.
        QTest::qWait(800);
        QQuickItem *flick = ui.find(QStringLiteral("transcriptFlick"));
        if (!flick)
            return;
        // Read only after the wait, when the view has scrolled to its end, so this is the end
        // position. Moving up by 180 turns 500 into 320, while 100 becomes 0 and not a negative
        // offset above the top of the text.
        const double end = QQmlProperty::read(flick, QStringLiteral("contentY")).toDouble();
        QQmlProperty::write(flick, QStringLiteral("contentY"), std::max(0.0, end - 180));
    };
}

// The progress views of a cloud capture: estimate, sweep, upload, upload before its size is
// known, encoding, and a segment stream whose newest segment is still being revealed.
void captureProgress(UiFixtureContext &context)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/CaptureProgressFixture.qml")));
    const QStringList chunks{
        QStringLiteral("Thanks everyone for joining. The goal today is to agree on the launch date and on who "
                       "owns the last three items on the checklist."),
        QStringLiteral("Legal signed off on the terms yesterday, so the only open question there is the "
                       "wording of the consent screen, which Priya is rewriting this week."),
        QStringLiteral("On the app side we still have the crash on older tablets. Tom thinks it is the image "
                       "cache, and he wants two more days before we call it fixed. If that slips, we move "
                       "the date by a week rather than ship with a known crash."),
    };
    // Only the first two segments are there at load. The full list of three is set in afterLoad,
    // so the view sees the third one arrive as a change and has something to reveal; given all
    // three at once, it would have no newcomer.
    context.properties = {
        {QStringLiteral("chunks"), QStringList{chunks.at(0), chunks.at(1)}},
        {QStringLiteral("chunkIndex"), 2},
        {QStringLiteral("chunkTotal"), 8},
    };
    TestClock *clock = context.clock;
    context.afterLoad = [clock, chunks](QmlHarness &ui) {
        using namespace std::chrono_literals;
        // The fake clock moves before the new segment is set, so the 46 s lie between the segments
        // and are not taken out of the reveal.
        clock->advance(46000ms);
        // The third segment arrives 46 s after the first two and reveals over 12 s.
        ui.root()->setProperty("chunks", chunks);
        // Both properties change at the same fake time, before the clock moves again, so that list
        // and index agree: three segments, and index 3 of 8.
        ui.root()->setProperty("chunkIndex", 3);
        // 900 ms is 7.5 % of a 12 s reveal, so the newest segment is caught early on. An advance
        // of 12 s or more would show it complete and lose the point of the scene.
        clock->advance(900ms);
        QTest::qWait(800);
    };
}

// The app's own prompts, which the fixtures open on the page's UiHost (the scene's provider
// answers with FakePrompts instead).
Prompts &hostedPrompts()
{
    // Made on the first call and kept until the process ends. Prompts that are started and not
    // waited on can therefore refer to it, and captureCapReached can hand it out through a pointer
    // that does not own it.
    static HostedPrompts prompts;
    return prompts;
}

// The page with three notebook rows and the UiHost; `open` asks once the page is shown, and the
// picture waits for the prompt's entrance to end.
void promptStage(UiFixtureContext &context, std::function<void(QmlHarness &)> open)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/PromptStage.qml")));
    // The callback is moved into the lambda, which then owns it, since the parameter is gone by
    // the time the page has loaded. This sets context.afterLoad outright: a fixture with a further
    // step must call promptStage first and wrap the result, as the image viewer scenes do.
    context.afterLoad = [open = std::move(open)](QmlHarness &ui) {
        open(ui);
        // Polls for up to five seconds of real time while events are handled. A timeout only
        // warns, and the scene stays as far as it got.
        const bool shown = QTest::qWaitFor(
            [] {
                // The host is looked up anew on each poll, as there may be none yet. The count is
                // checked too, so a host without prompts cannot pass, whatever allShown() says of
                // an empty one.
                const PromptService *host = PromptService::current();
                return host && host->count() > 0 && host->allShown();
            },
            5000);
        if (!shown)
            qWarning("The prompt of the fixture never finished its entrance");
    };
}

// Every icon of the set, and one at each size in use and in each colour.
void icons(UiFixtureContext &context)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/IconGallery.qml")));
}

// The editor's question before unsaved changes are dropped.
void confirmDialog(UiFixtureContext &context)
{
    promptStage(context, [](QmlHarness &) {
        // Handed to runDetached and not waited on: nobody answers the question in this scene, so a
        // wait for its result would not end, and promptStage could not go on to wait for the
        // entrance.
        runDetached(hostedPrompts().confirm({.message = QStringLiteral("Your unsaved changes to this note will be lost."),
                                             .confirmLabel = QStringLiteral("Discard"),
                                             .title = QStringLiteral("Discard changes?")}));
    });
}

// The first sync's merge choice, as it opens.
void mergePrompt(UiFixtureContext &context)
{
    // Opens through a function of its own and not through hostedPrompts(), yet promptStage's wait
    // covers it as well, because that asks the PromptService host whatever code opened the prompt.
    promptStage(context, [](QmlHarness &) { runDetached(showMergeChoiceDialog()); });
}

// A notebook's menu, opened from its 600-wide row.
void sheetMenu(UiFixtureContext &context)
{
    promptStage(context, [](QmlHarness &ui) {
        QList<SheetMenuItem> items{
            {.icon = QStringLiteral("pen"), .label = QStringLiteral("Rename")},
            {.icon = QStringLiteral("copy"), .label = QStringLiteral("Duplicate")},
            {.icon = QStringLiteral("move"), .label = QStringLiteral("Move to folder…")},
            {.icon = QStringLiteral("file"), .label = QStringLiteral("Export…")},
            {.icon = QStringLiteral("trash"), .label = QStringLiteral("Delete notebook"), .destructive = true},
        };
        // The row is looked up inside the callback, when the page is loaded and its items exist.
        // Before the load there would be nothing to anchor the menu to.
        runDetached(hostedPrompts().sheetMenu({.items = items, .anchor = ui.find(QStringLiteral("row0"))}));
    });
}

// A menu with the marks of a choice: a trailing icon on the current sort, a selected dot, and
// entries with a second line, opened from a row's menu button.
void sheetMenuMarks(UiFixtureContext &context)
{
    promptStage(context, [](QmlHarness &ui) {
        // Two entries are selected: one without a leading icon but with a trailing icon of its
        // own, the other with a leading icon and a subtitle. The entries after each of them are
        // unselected, so that the marks can be compared with rows that lack them.
        QList<SheetMenuItem> items{
            {.label = QStringLiteral("Date created"), .selected = true, .trailingIcon = QStringLiteral("arrowDown")},
            {.label = QStringLiteral("Last modified")},
            {.icon = QStringLiteral("layers"), .label = QStringLiteral("Gemma 3 1B"), .selected = true,
             .subtitle = QStringLiteral("529 MB · installed")},
            {.icon = QStringLiteral("download"), .label = QStringLiteral("Gemma 3n E2B"),
             .subtitle = QStringLiteral("3.1 GB")},
        };
        // Anchored to the menu button inside the row, where sheetMenu anchors to the whole row;
        // the two scenes together cover a narrow and a wide anchor.
        runDetached(hostedPrompts().sheetMenu({.items = items, .anchor = ui.find(QStringLiteral("rowMenu0"))}));
    });
}

// A side flyout of figures with a copy action in its header.
void sideFlyout(UiFixtureContext &context)
{
    promptStage(context, [](QmlHarness &) {
        // Each row is a list of its own, label first and value second. The values are finished
        // strings, the total included; none is worked out from the others here.
        const QVariantList rows{
            QVariantList{QStringLiteral("Speech model"), QStringLiteral("Whisper base")},
            QVariantList{QStringLiteral("Audio"), QStringLiteral("2:41")},
            QVariantList{QStringLiteral("Segments"), QStringLiteral("9")},
            QVariantList{QStringLiteral("Transcription"), QStringLiteral("14.2 s")},
            QVariantList{QStringLiteral("Structuring"), QStringLiteral("6.8 s")},
            QVariantList{QStringLiteral("Total"), QStringLiteral("23.9 s")},
        };
        // Body and header action are separate QML files given by URL, and the rows travel beside
        // them under the name "rows". A rename has to be made here and in the QML that reads it.
        runDetached(hostedPrompts().sideFlyout(
            {.title = QStringLiteral("CAPTURE STATS"),
             .body = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/FlyoutStatsBody.qml"))),
             .properties = {{QStringLiteral("rows"), rows}},
             .actions = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/FlyoutCopyAction.qml")))}));
    });
}

// The image viewer over the page, on an attachment photo with its alternative text as caption.
void imageViewer(UiFixtureContext &context)
{
    // The same id and extension name the file written here and the URL given to the viewer. If
    // either differs between the two, the viewer looks for a photo that was not written.
    const QString id = QStringLiteral("5f1d0c3e8a7b4e2f9c6d1a0b3e4f5a6b");
    // QFile does not create missing parent folders, so in a fresh data folder the open below would
    // fail without this.
    QDir().mkpath(attachmentsDir());
    QFile photo(attachmentFilePath(id, QStringLiteral("jpg")));
    if (photo.open(QIODevice::WriteOnly))
        photo.write(encodeImage(paintedLandscape(QSize(1500, 1000)), "jpg"));
    // Closing flushes the photo to disk before the viewer reads it. If the open failed, this does
    // nothing, and the missing photo shows up as the warning of the load wait below.
    photo.close();
    promptStage(context, [id](QmlHarness &) {
        runDetached(showImageViewer(attachmentImageUrl(id, QStringLiteral("jpg")),
                                    QStringLiteral("The lake below the ridge at dusk, from the north shore")));
    });
    // promptStage has just set afterLoad, so it is taken here and called first by the new one:
    // viewer open, entrance done, then the wait for the image. With the order turned round,
    // promptStage would replace this wait.
    auto shown = context.afterLoad;
    context.afterLoad = [shown](QmlHarness &ui) {
        shown(ui);
        const bool loaded = QTest::qWaitFor(
            [&ui] {
                // Status 1 is Image.Ready in Qt Quick; 0 is Null, 2 Loading and 3 Error. A failed
                // load therefore keeps polling until the five seconds are over. The item is
                // searched for on each poll, since it may not exist at first.
                QQuickItem *image = ui.find(QStringLiteral("imageViewerImage"));
                return image && image->property("status").toInt() == 1;
            },
            5000);
        if (!loaded)
            qWarning("The image of the viewer never loaded");
    };
}

// The image viewer on an attachment that is on neither this device nor the account's backup.
void imageViewerUnavailable(UiFixtureContext &context)
{
    promptStage(context, [](QmlHarness &) {
        // No file is written for this id, unlike in imageViewer, so the viewer has no photo to
        // find and has to fall back. The id has 32 characters, like the one used there.
        runDetached(showImageViewer(attachmentImageUrl(QString(32, u'0'), QStringLiteral("png")), QString()));
    });
    // Wrapped in the same way as in imageViewer: the entrance comes first, then the wait for the
    // fallback.
    auto shown = context.afterLoad;
    context.afterLoad = [shown](QmlHarness &ui) {
        shown(ui);
        const bool failed = QTest::qWaitFor(
            [&ui] {
                // Being in the item tree is not enough, because the fallback may exist while
                // hidden; only a visible one ends the wait.
                QQuickItem *fallback = ui.find(QStringLiteral("imageViewerFallback"));
                return fallback && fallback->isVisible();
            },
            5000);
        if (!failed)
            qWarning("The viewer never showed its stand-in text");
    };
}

// The segmented control, the search pill, the placeholder views, a top fade, a lifted row and
// the paper grain.
void smallControls(UiFixtureContext &context)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/SmallControlsGallery.qml")));
}

// The app's root view whose notes library opens for real in the scene's folder, with a key store
// of its own.
void appOverRealStore(UiFixtureContext &context)
{
    context.view = QUrl(QString::fromUtf16(kRootViewUrl));
    // The key store is in memory and starts without entries, so the scene neither reads nor
    // changes the keyring of the machine it runs on.
    context.overrides.push_back(secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()));
    // This is the app's own loader working on real files. Opening takes real time that the fake
    // clock cannot shorten, so scenes built on this wait in afterLoad for the load to end.
    context.overrides.push_back(noteRepositoryProvider.overrideWith(&orvane::detail::loadNoteRepository));
}

// Lets the splash fade and leave (it waits on fake time).
void liftSplash(TestClock &clock)
{
    // One step covers the longest stay and the fade together. Advancing by kMaximum alone would
    // leave the fade still to run.
    clock.advance(BootSplashController::kMaximum + BootSplashController::kFade);
}

// A fresh, empty library: the splash has gone and the routed page shows.
void empty(UiFixtureContext &context)
{
    appOverRealStore(context);
    TestClock *clock = context.clock;
    context.afterLoad = [clock](QmlHarness &ui) {
        // Asks only whether the loading is over, not whether it gave a repository.
        const auto opened = [&] { return !ui.container().read(noteRepositoryProvider).isLoading(); };
        // Waits in real time, for up to 30 s, and moves the fake clock only afterwards. Lifting
        // the splash first would uncover a page whose library is still loading.
        if (!waitUntil(opened, std::chrono::seconds(30)))
            qWarning("The library of the fixture never opened");
        liftSplash(*clock);
    };
}

// The splash as the first frame shows it, the store still opening.
void splash(UiFixtureContext &context)
{
    // There is no afterLoad here: fake time stands still, and the splash with it. A step that
    // moved the clock far enough would make it leave.
    context.view = QUrl(QString::fromUtf16(kRootViewUrl));
}

// A library made by another copy of the app, with a key this one does not have: the prompt shows
// once the splash has lifted.
void dbRecovery(UiFixtureContext &context)
{
    try {
        // This key is used for the file alone and is not put into the scene's key store, which
        // starts empty. That mismatch is what brings up the recovery prompt. The file has to be at
        // the path the app opens, and has to be there before the view loads.
        const QString foreignKey(64, u'7');
        auto database = syncWait(OrvaneDatabase::open(foreignKey, QStringLiteral("other-copy"),
                                                      appDataDir() + QStringLiteral("/orvane.db")));
        // Closed before the app comes to open the same file, so the two do not hold it at once.
        syncWait(database->close());
    } catch (const std::exception &error) {
        // The scene is still set up after a failure. This message then tells why the wait for the
        // recovery prompt below may run out.
        qWarning("The fixture's library could not be made: %s", error.what());
    }
    appOverRealStore(context);
    TestClock *clock = context.clock;
    context.afterLoad = [clock](QmlHarness &ui) {
        // Waits for the prompt's own state and not for the end of the loading as the other store
        // scenes do, since the prompt is what this scene is about. The splash is lifted after it,
        // so the prompt is ready when the page is uncovered.
        if (!waitUntil([&] { return ui.container().read(dbRecoveryPromptProvider); }, std::chrono::seconds(30)))
            qWarning("The recovery prompt of the fixture never showed");
        liftSplash(*clock);
    };
}

// A store that cannot open because no keyring answers: the failure's page once the splash lifted.
void storeOpenFailure(UiFixtureContext &context)
{
    context.view = QUrl(QString::fromUtf16(kRootViewUrl));
    context.overrides.push_back(noteRepositoryProvider.overrideWith(
        [](Ref &) -> QCoro::Task<std::shared_ptr<NoteRepository>> {
            throw SecureStoreException(QStringLiteral(
                "Couldn’t read “orvane_db_key_v1” from the system keyring: no system keyring (Secret Service) is "
                "reachable (The name org.freedesktop.secrets was not provided by any .service files)."));
            // Not reached, but needed: co_return is what makes the lambda a coroutine. The
            // exception then ends up in the returned task, where the provider meets it as a failed
            // load. Without this line the throw would leave the call directly, before there was a
            // task.
            co_return std::shared_ptr<NoteRepository>();
        }));
    TestClock *clock = context.clock;
    // No wait for the library, unlike in the other store scenes: the override throws as soon as
    // its body runs and opens no file.
    context.afterLoad = [clock](QmlHarness &) { liftSplash(*clock); };
}

// A note document with every kind of block: four heading levels, a drop capital, bullets at two
// depths, a ticked and an open task, numbered items, a quote, highlighted code, a divider and a
// table wider than the page, under a summary card.
void docGallery(UiFixtureContext &context)
{
    using T = NoteBlockType;
    // The last argument means the level for a heading, 1 to 4 below, and the depth for a bullet,
    // where 0 is the outermost. The other blocks leave it at 0.
    const auto block = [](T type, const QString &text, int indent = 0) {
        return newNoteBlock(type, text, indent);
    };
    // The model lives as long as the process, like the screen it stands for.
    auto *document = new DocumentModel(QCoreApplication::instance());
    document->setDropCap(true);
    // The texts carry their marks as typed: asterisks for emphasis, backticks for inline code,
    // "[x] " or "[ ] " at the start of a bullet for a task. The first line of a code block names
    // its language, so "python" is not part of the code. A table is one block of pipe-separated
    // lines, the second of which gives the alignment of the columns. The divider has no text.
    document->setBlocks({
        block(T::heading, QStringLiteral("Workshop plan"), 1),
        block(T::paragraph,
              QStringLiteral("Okay, so this is the plan for the workshop on Thursday. We start at nine with coffee in "
                             "the small room, and Maya gives the overview of where the *field study* stands: the "
                             "three sites, the interviews we finished in March and the ones that slipped to May "
                             "because of the flooding. Then we split into two groups and compare notes after lunch.")),
        block(T::heading, QStringLiteral("Agenda"), 2),
        block(T::bullet, QStringLiteral("Overview of the field study")),
        block(T::bullet, QStringLiteral("the three sites and the interviews from March"), 1),
        block(T::bullet, QStringLiteral("[x] Book the projector")),
        block(T::bullet, QStringLiteral("[ ] Print the consent forms again, with this year's address")),
        block(T::numbered, QStringLiteral("Tag every mention of the **water committee**")),
        block(T::numbered, QStringLiteral("Draft the survey, `15` questions at most")),
        block(T::heading, QStringLiteral("What Maya said"), 3),
        block(T::quote, QStringLiteral("The gap between what people say and what the records show is the finding.")),
        block(T::heading, QStringLiteral("Survey helper"), 4),
        block(T::code, QStringLiteral("python\n"
                                      "def short_survey(questions):\n"
                                      "    \"\"\"Keep the questions we report on, fifteen at most.\"\"\"\n"
                                      "    kept = [q for q in questions if q.reported]  # mapped to the report\n"
                                      "    return kept[:15]")),
        block(T::divider, QString()),
        block(T::paragraph,
              QStringLiteral("Budget left per trip, from [the shared sheet](https://example.org/budget):")),
        block(T::table,
              QStringLiteral("| Trip | Purpose | Days | Cost | Notes |\n"
                             "| :- | :- | :-: | -: | :- |\n"
                             "| Site two | Follow-up interviews with the committee members who remember the repairs "
                             "| 3 | 1,240 | Only if the survey leaves the question open after the autumn round |\n"
                             "| Town archive | Minutes from 1998 to 2004 | 2 | 610 | **Booked** |")),
    });
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/DocumentStage.qml")));
    // The variant holds a bare QObject pointer and does not own the model; its parent, the
    // application object, keeps it alive while the page uses it.
    context.properties = {
        {QStringLiteral("document"), QVariant::fromValue(static_cast<QObject *>(document))},
        {QStringLiteral("summary"),
         QStringList{QStringLiteral("The workshop runs Thursday from nine, in two groups after the overview."),
                     QStringLiteral("One trip is left in the budget: follow-up interviews or the town archive."),
                     QStringLiteral("The agenda goes out by Tuesday evening.")}},
    };
    context.afterLoad = [](QmlHarness &ui) {
        const bool highlighted = QTest::qWaitFor(
            [&ui] {
                // The cast gives null both for a missing item and for one of another type, so
                // either case just goes on polling. Highlighting ends at its own time after the
                // load, and the limit here is 20 s against the 5 s allowed for prompts.
                auto *code = qobject_cast<CodeText *>(ui.find(QStringLiteral("codeText")));
                return code && code->highlighted();
            },
            20000);
        if (!highlighted)
            qWarning("The code block was never highlighted");
    };
}

// The demo library's prose note: its title, summary, transcript and body.
const char16_t kDemoTranscript[] =
    u"So the walk this morning went along the north shore of the lake, about six kilometres, and the thing I "
    u"noticed first was how quiet it was. The reeds have come back where the path was rebuilt last year.";
// This is the first block of the note, so the preview is made from it too: seedDemoLibrary passes
// the same blocks to _previewFrom.
const char16_t kDemoOpening[] =
    u"The walk along the north shore took most of the morning. The reeds have come back where the path was "
    u"rebuilt last year, and the water was so still that the far bank showed twice.";

// Writes the demo library with `key` and `node` before the app opens it: four notebooks, and in
// the first one the prose note "prose-1" with a transcript, a summary and an opening paragraph.
void seedDemoLibrary(const QString &key, const QString &node)
{
    // The steps run strictly one after the other, each blocking in syncWait, as later ones use ids
    // from earlier ones. An exception skips the steps that are left and ends in a warning; the
    // scene loads all the same.
    try {
        // Key, node and path must be those the app will use: demo() puts the same key and node
        // into the key store, and the loader has to find this very file.
        auto database = syncWait(OrvaneDatabase::open(key, node, appDataDir() + QStringLiteral("/orvane.db")));
        NoteRepository repository(*database);
        // Fixed ids, so that a shot can name the notebook's route: /notebook/field-notes.
        const QString fieldNotes = QStringLiteral("field-notes");
        // Written as SQL because createNotebook takes just a name and returns the id it chose, so
        // it cannot give the notebook a fixed one.
        syncWait(database->crdt().execute(
            QStringLiteral("INSERT INTO notebooks (id, name, position, created_at) VALUES (?1, ?2, 1000.0, ?3)"),
            {fieldNotes, QStringLiteral("Field notes"), qint64(1765965000000)}));
        // The returned id is dropped, since no note is added to this notebook: the library thus
        // shows an empty one among the filled ones.
        syncWait(repository.createNotebook(QStringLiteral("Work")));
        // A fuller shelf for the library's pictures.
        const auto addNote = [&repository](const QString &notebookId, const QString &title, const QString &text) {
            // Each of these notes is one paragraph outside any folder. Its id is not kept, so a
            // scene has to find such a note by its title or notebook; only "prose-1" has an id
            // that can be written into a route.
            NewNote note;
            note.title = title;
            note.notebookId = notebookId;
            note.blocks = {NoteBlock{QString(), NoteBlockType::paragraph, text, 0}};
            syncWait(repository.createNote(note));
        };
        const QString kitchen = syncWait(repository.createNotebook(QStringLiteral("Kitchen")));
        addNote(kitchen, QStringLiteral("Lemon and thyme roast chicken"),
                QStringLiteral("Forty minutes at two hundred, then rest it under foil while the potatoes crisp."));
        addNote(kitchen, QStringLiteral("Sourdough, third attempt"),
                QStringLiteral("Wetter dough this time; the crumb opened up but the crust stayed pale."));
        const QString reading = syncWait(repository.createNotebook(QStringLiteral("Reading list")));
        addNote(reading, QStringLiteral("Notes on The Overstory"),
                QStringLiteral("The chapter about the chestnut is the one to reread before the book club."));
        // Comes after its notebook and before the note that names it. The fixed id "walks" lets
        // the note below refer to it, and the NULL parent puts it at the top level of the
        // notebook.
        syncWait(database->crdt().execute(
            QStringLiteral("INSERT INTO folders (id, notebook_id, parent_id, name, position) "
                           "VALUES ('walks', ?1, NULL, 'Walks', 1000.0)"),
            {fieldNotes}));
        // The one demo note inside a folder. Its notebook and folder have to belong together:
        // "walks" was created under field-notes just above.
        NewNote jetty;
        jetty.title = QStringLiteral("Reed beds by the jetty");
        jetty.notebookId = fieldNotes;
        jetty.folderId = QStringLiteral("walks");
        jetty.blocks = {NoteBlock{QString(), NoteBlockType::paragraph,
                                  QStringLiteral("The reed beds have spread past the jetty since spring."), 0}};
        syncWait(repository.createNote(jetty));
        // Used twice: for the preview of the note row, and as the texts of the block rows. The ids
        // stay empty here because the rows get theirs in the loop below.
        const QList<NoteBlock> blocks{
            NoteBlock{QString(), NoteBlockType::paragraph, QString::fromUtf16(kDemoOpening), 0},
            NoteBlock{QString(), NoteBlockType::paragraph,
                      QStringLiteral("On the way back the wind turned, and the rain held off until the car park."),
                      0},
        };
        // Fills both created_at and updated_at, as ?5 is used twice, so the note looks unedited
        // since it was made. The value is 600000 above the created_at of its notebook, which keeps
        // the notebook older than its note.
        const qint64 created = 1765965600000;
        // Goes past createNote to fix the id, so what the note list shows has to be filled in by
        // hand. The preview comes from the repository's own function, to match that of other
        // notes, and the summary is stored as one text with a line for each point.
        syncWait(database->crdt().execute(
            QStringLiteral("INSERT INTO notes (id, notebook_id, folder_id, title, preview, summary, style, position, "
                           "created_at, updated_at, raw_transcript) "
                           "VALUES ('prose-1', ?1, NULL, ?2, ?3, ?4, 'prose', 1000.0, ?5, ?5, ?6)"),
            {fieldNotes, QStringLiteral("A morning on the north shore"), NoteRepository::_previewFrom(blocks),
             QStringList{QStringLiteral("A six-kilometre walk along the north shore of the lake."),
                         QStringLiteral("The reeds have recovered where the path was rebuilt.")}
                 .join(u'\n'),
             created, QString::fromUtf16(kDemoTranscript)}));
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            // Ids count from 1 and positions go in steps of 1000: the first block becomes
            // "prose-1-b1" at 1000.0, the second "prose-1-b2" at 2000.0. The order of the list is
            // thus kept in the position column.
            syncWait(database->crdt().execute(
                QStringLiteral("INSERT INTO note_blocks (id, note_id, position, type, text, indent) "
                               "VALUES (?1, 'prose-1', ?2, 'paragraph', ?3, 0)"),
                {QStringLiteral("prose-1-b%1").arg(i + 1), 1000.0 * double(i + 1), blocks.at(i).text}));
        }
        // These rows were written past the repository, so the search index is built for this note
        // explicitly. It has to follow the inserts, or the index would miss the block texts.
        syncWait(repository.rebuildFtsForNotes({QStringLiteral("prose-1")}));
        // Lets go of the file before the app opens it over a connection of its own.
        syncWait(database->close());
    } catch (const std::exception &error) {
        qWarning("The demo library could not be made: %s", error.what());
    }
}

// The app over the demo library: the splash has gone and the shell shows.
void demo(UiFixtureContext &context)
{
    // The key is new on each run, while the node id is fixed. Both go to the seeding and into the
    // key store below; with a different key there, the app would face a library it cannot open, as
    // in dbRecovery.
    const QString key = KeyManager::newKey();
    const QString node = QStringLiteral("5b1d3c2a-8e4f-4a6b-9c7d-1e2f3a4b5c6d");
    // Runs to its end before the view is even named, so the app finds a complete library when it
    // starts.
    seedDemoLibrary(key, node);
    context.view = QUrl(QString::fromUtf16(kRootViewUrl));
    // Starts with two entries, where appOverRealStore gives an empty store. That is the difference
    // between opening the seeded library and beginning a fresh one.
    context.overrides.push_back(secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>(
        QHash<QString, QString>{{KeyManager::keyEntry(), key}, {nodeIdEntry(), node}})));
    context.overrides.push_back(noteRepositoryProvider.overrideWith(&orvane::detail::loadNoteRepository));
    TestClock *clock = context.clock;
    context.afterLoad = [clock](QmlHarness &ui) {
        const auto opened = [&] { return !ui.container().read(noteRepositoryProvider).isLoading(); };
        if (!waitUntil(opened, std::chrono::seconds(30)))
            qWarning("The demo library never opened");
        liftSplash(*clock);
        // The two-pane layout reads a note in its pane: a note's location opens it there, as a
        // list of the library would.
        ProviderContainer &container = ui.container();
        const QString location = container.read(routerProvider)->location();
        const QString notePrefix = QStringLiteral("/note/");
        // "/note/prose-1" passes in the two-pane layout. "/note/prose-1/edit" does not, because of
        // the further slash, nor does any note in the narrow layout: both keep the page their
        // route opened.
        if (location.startsWith(notePrefix) && !location.mid(notePrefix.size()).contains(u'/')
            && isExpanded(container)) {
            // The id comes out of a URL and is decoded first, so an id written there as "a%20b" is
            // looked up as "a b".
            const QString noteId = QUrl::fromPercentEncoding(location.mid(notePrefix.size()).toUtf8());
            // Goes back to the library and lets it settle before the note opens, so that openNote
            // starts from the list and not from the note's own full page.
            container.read(routerProvider)->go(QStringLiteral("/"));
            ui.settle();
            runDetached(openNote(container, noteId, {noteId}));
            // The result is not used: if the title does not appear in time, the scene goes on with
            // what is there.
            waitUntil([&] { return ui.find(QStringLiteral("readingPaneTitle")) != nullptr; });
            ui.settle();
        }
        // Let the body's entrance finish.
        QTest::qWait(600);
        ui.settle();
    };
}

// The app over an empty library with a capture in `state`: on "/capture" when the scene asks for
// that route, else in the reading pane (the two-pane layout) once the splash has gone.
void captureScreenScene(UiFixtureContext &context, CaptureState state)
{
    appOverRealStore(context);
    // The controller is a fake that begins in the given state, so no microphone, upload or model
    // is needed. It gets the same made-up speech levels as the captureLive scene.
    auto capture = std::make_shared<FakeCaptureController>(std::move(state), speechLevels());
    capture->createdNote = true;
    // The lambda holds the shared pointer and returns the same controller each time, so a provider
    // that is built again keeps the state. The return type is spelled out to turn the fake into
    // the interface that the provider deals in.
    context.overrides.push_back(
        captureControllerProvider.overrideWith([capture] { return std::shared_ptr<CaptureController>(capture); }));
    TestClock *clock = context.clock;
    context.afterLoad = [clock](QmlHarness &ui) {
        const auto opened = [&] { return !ui.container().read(noteRepositoryProvider).isLoading(); };
        if (!waitUntil(opened, std::chrono::seconds(30)))
            qWarning("The library of the fixture never opened");
        liftSplash(*clock);
        // On "/capture" the routed page already shows the capture, so the pane is started only for
        // other routes; otherwise the same capture would be asked for in two places.
        if (ui.container().read(routerProvider)->location() != u"/capture")
            ui.container().notifier(captureInPaneProvider).start(NewNoteTarget{});
        // The orb eases toward the levels on the fake clock; the views settle on the real one.
        using namespace std::chrono_literals;
        clock->advance(1200ms);
        QTest::qWait(700);
    };
}

// A recording two minutes in, through the desk microphone, in outline style.
void captureRecording(UiFixtureContext &context)
{
    using namespace std::chrono_literals;
    // Starts from a default state and changes just the named fields. 125 s reads as 2:05 on a
    // clock.
    captureScreenScene(context, CaptureState().copyWith({.stage = CaptureStage::recording,
                                                         .elapsed = 125s,
                                                         .activeMicLabel = QStringLiteral("Desk microphone")}));
}

// A capture that failed without a title or message of its own.
void captureError(UiFixtureContext &context)
{
    // Only the stage is set; captureCapReached shows the counterpart, an error state with a
    // message and a flag of its own.
    captureScreenScene(context, CaptureState().copyWith({.stage = CaptureStage::error}));
}

// A cloud recording refused for the month's limit, with the on-device models present: the screen
// asks whether to go on on this device.
void captureCapReached(UiFixtureContext &context)
{
    // Begins with an upload a quarter done (180000 of 720000 bytes) and not with the error. The
    // refusal is set in afterLoad, so the loaded screen sees the change happen, as it would in
    // use.
    captureScreenScene(context, CaptureState().copyWith({.stage = CaptureStage::uploading,
                                                         .uploadedBytes = 180000,
                                                         .uploadTotalBytes = 720000}));
    // Puts the app's own prompts in place of the scene's fake ones, which would answer without
    // showing a dialog. The deleter does nothing because the object is a static of hostedPrompts()
    // and must not be deleted when the last pointer goes.
    context.overrides.push_back(
        promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(&hostedPrompts(), [](Prompts *) {})));
    const QString models = context.folder + QStringLiteral("/models");
    // Takes the system's environment and replaces only the folders for language models, so these
    // are looked for below the scene's folder and not in the user's own. The speech model's path
    // does not come from these roots.
    context.overrides.push_back(modelEnvironmentProvider.overrideWith([models](Ref &) {
        ModelEnvironment environment = ModelEnvironment::system();
        environment.llmRoots = LlmFolderRoots{models, {}, {}};
        return environment;
    }));
    // Kept before it is replaced: the splash, the pane and the orb are dealt with first, then the
    // refusal.
    const auto showScene = context.afterLoad;
    context.afterLoad = [showScene, models](QmlHarness &ui) {
        showScene(ui);
        const std::shared_ptr<ModelService> service = ui.container().read(modelServiceProvider);
        // Built with the same roots as the override above, so the file lands where the app will
        // look for it. The names come from the service's current configuration and follow a change
        // of the default models.
        const QString llmFile = desktopLlmPath(llmSpec(service->config().llm).fileName, LlmFolderRoots{models, {}, {}});
        // Both models are needed, one for speech and one for text, and both must be on disk before
        // the state below changes, since the offer to go on on this device depends on them.
        for (const QString &file : {WhisperService::modelFilePathFor(service->whisperModel()), llmFile}) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile weights(file);
            // Small placeholder files show the models as present; they could not be run. 7 is the
            // length of "weights", so a partial write is reported like a failed open, and the loop
            // goes on to the next file either way.
            if (!weights.open(QIODevice::WriteOnly) || weights.write("weights") != 7)
                qWarning("The fixture's model files could not be written");
        }
        auto &capture = ui.container().notifier(captureControllerProvider);
        // This change makes the screen ask. copyWith starts from the current state, so the byte
        // counts of the upload stay as they were.
        capture.setState(capture.state().copyWith(
            {.stage = CaptureStage::error,
             .error = QStringLiteral("You\u2019ve reached this month\u2019s Pro cloud processing limit."),
             .capReached = true}));
        // The same test as in promptStage, which cannot be used here: it would set a page of its
        // own, and this dialog is opened by the capture screen and not by a callback.
        const bool shown = QTest::qWaitFor(
            [] {
                const PromptService *host = PromptService::current();
                return host && host->count() > 0 && host->allShown();
            },
            5000);
        if (!shown)
            qWarning("The limit dialog of the fixture never finished its entrance");
    };
}

} // namespace

const std::map<QString, UiFixture> &uiFixtures()
{
    // Built on the first call and kept, so the returned reference stays valid until the process
    // ends. Fixtures that take only a context are listed directly; those that also take a base
    // scene are wrapped in a lambda that passes demo, which fits them to the same signature. Names
    // must be unique: a map built from a list keeps the first of two equal keys and drops the
    // other without a word. "signed-out" is demo itself, whose key store holds just the library's
    // key and the node id.
    static const std::map<QString, UiFixture> fixtures{
        {QStringLiteral("theme-specimen"), themeSpecimen},
        {QStringLiteral("icons"), icons},
        {QStringLiteral("confirm-dialog"), confirmDialog},
        {QStringLiteral("merge-prompt"), mergePrompt},
        {QStringLiteral("sheet-menu"), sheetMenu},
        {QStringLiteral("sheet-menu-marks"), sheetMenuMarks},
        {QStringLiteral("side-flyout"), sideFlyout},
        {QStringLiteral("small-controls"), smallControls},
        {QStringLiteral("theme-specimen-large"), themeSpecimenLarge},
        {QStringLiteral("capture-live"), captureLive},
        {QStringLiteral("capture-progress"), captureProgress},
        {QStringLiteral("capture-recording"), captureRecording},
        {QStringLiteral("capture-error"), captureError},
        {QStringLiteral("capture-cap-reached"), captureCapReached},
        {QStringLiteral("image-viewer"), imageViewer},
        {QStringLiteral("image-viewer-unavailable"), imageViewerUnavailable},
        {QStringLiteral("empty"), empty},
        {QStringLiteral("splash"), splash},
        {QStringLiteral("db-recovery"), dbRecovery},
        {QStringLiteral("store-open-failure"), storeOpenFailure},
        {QStringLiteral("doc-gallery"), docGallery},
        {QStringLiteral("demo"), demo},
        {QStringLiteral("move-sheet"), [](UiFixtureContext &context) { moveSheetFixture(context, demo); }},
        {QStringLiteral("export-dialog"), [](UiFixtureContext &context) { exportDialogFixture(context, demo); }},
        {QStringLiteral("export-folder-dialog"),
         [](UiFixtureContext &context) { exportFolderDialogFixture(context, demo); }},
        {QStringLiteral("folder-import-running"),
         [](UiFixtureContext &context) { folderImportRunningFixture(context, demo); }},
        {QStringLiteral("move-only-notebook"),
         [](UiFixtureContext &context) { moveOnlyNotebookFixture(context, demo); }},
        {QStringLiteral("editor-new"), [](UiFixtureContext &context) { editorNewFixture(context, demo); }},
        {QStringLiteral("editor-help"), [](UiFixtureContext &context) { editorHelpFixture(context, demo); }},
        {QStringLiteral("editor-pane"), [](UiFixtureContext &context) { editorPaneFixture(context, demo); }},
        {QStringLiteral("add-sheet"), [](UiFixtureContext &context) { addSheetFixture(context, demo); }},
        {QStringLiteral("add-sheet-import"), [](UiFixtureContext &context) { addSheetImportFixture(context, demo); }},
        {QStringLiteral("note-menu"), [](UiFixtureContext &context) { noteMenuFixture(context, demo); }},
        {QStringLiteral("player-mini"), [](UiFixtureContext &context) { playerMiniFixture(context, demo); }},
        {QStringLiteral("player-full"), [](UiFixtureContext &context) { playerFullFixture(context, demo); }},
        {QStringLiteral("minibar-recording"),
         [](UiFixtureContext &context) { miniBarRecordingFixture(context, demo); }},
        {QStringLiteral("audio-section-badge"),
         [](UiFixtureContext &context) { audioSectionBadgeFixture(context, demo); }},
        {QStringLiteral("stats"), [](UiFixtureContext &context) { captureStatsFixture(context, demo); }},
        {QStringLiteral("find-replace"), [](UiFixtureContext &context) { findReplaceFixture(context, demo); }},
        {QStringLiteral("versions"), [](UiFixtureContext &context) { versionsFixture(context, demo); }},
        {QStringLiteral("version-preview"), [](UiFixtureContext &context) { versionPreviewFixture(context, demo); }},
        {QStringLiteral("search-results"), [](UiFixtureContext &context) { searchResultsFixture(context, demo); }},
        {QStringLiteral("trash-mixed"), [](UiFixtureContext &context) { trashMixedFixture(context, demo); }},
        {QStringLiteral("trash-empty"), [](UiFixtureContext &context) { trashEmptyFixture(context, demo); }},
        {QStringLiteral("notebook-reorder"),
         [](UiFixtureContext &context) { notebookReorderFixture(context, demo); }},
        {QStringLiteral("library-reorder"), [](UiFixtureContext &context) { libraryReorderFixture(context, demo); }},
        {QStringLiteral("download-queued"), [](UiFixtureContext &context) { downloadQueuedFixture(context, demo); }},
        {QStringLiteral("model-prompt"), [](UiFixtureContext &context) { modelPromptFixture(context, demo); }},
        // Settings pages.
        {QStringLiteral("capture-7200"), [](UiFixtureContext &context) { capture7200Fixture(context, demo); }},
        {QStringLiteral("settings-general"), [](UiFixtureContext &context) { generalPaneFixture(context, demo); }},
        {QStringLiteral("ai-cloud-on"), [](UiFixtureContext &context) { aiCloudOnFixture(context, demo); }},
        {QStringLiteral("model-picker"), [](UiFixtureContext &context) { modelPickerFixture(context, demo); }},
        // Account pages.
        {QStringLiteral("signed-out"), demo},
        {QStringLiteral("code-step"), [](UiFixtureContext &context) { codeStepFixture(context, demo); }},
        {QStringLiteral("recovery-key-signup"),
         [](UiFixtureContext &context) { recoveryKeySignupFixture(context, demo); }},
        {QStringLiteral("delete-failed"), [](UiFixtureContext &context) { deleteFailedFixture(context, demo); }},
        {QStringLiteral("change-password-pane"),
         [](UiFixtureContext &context) { changePasswordPaneFixture(context, demo); }},
        {QStringLiteral("account-signed-in"),
         [](UiFixtureContext &context) { accountSignedInFixture(context, demo); }},
        {QStringLiteral("update-ready"), [](UiFixtureContext &context) { updateReadyFixture(context, demo); }},
        {QStringLiteral("about-portable-available"),
         [](UiFixtureContext &context) { aboutPortableAvailableFixture(context, demo); }},
        {QStringLiteral("feedback"), [](UiFixtureContext &context) { feedbackFixture(context, demo); }},
        {QStringLiteral("note-card-gallery"),
         [](UiFixtureContext &context) {
             // Sets the view and nothing else, so no library is written or opened for this scene.
             context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/NoteCardGallery.qml")));
         }},
    };
    return fixtures;
}

} // namespace orvane::test
