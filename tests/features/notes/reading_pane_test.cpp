// The reading pane's model over a real store: what it shows (loading, missing, breadcrumb, the
// format switch), switching styles through the cache or a regeneration, the regeneration gate,
// the arrow keys, Edit for the note being created, the task toggle and the transcript panel.

#include "features/notes/reading_pane_model.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/preferences_provider.h"
#include "core/data/note_repository_provider.h"
#include "core/pipeline/model_providers.h"
#include "features/capture/capture_providers.h"
#include "features/notes/note_breadcrumb.h"
#include "features/notes/note_menu_hook.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/style_cache.h"
#include "platform/audio/recorder_provider.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include "support/fake_recorder.h"
#include "support/model_test_bed.h"
#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Shared by the stored note and the check of the transcript panel, so both compare the same text.
const QString kTranscript = u"so the walk went along the shore"_s;

// Drives ReadingPaneModel without any QML, over the fixture's real store. open() starts a model on
// the container, the tests call its actions, and the results are read from the store, the
// providers, the recorded routes, the prompts or the toasts. Most results arrive later, so checks
// that depend on a reload wait for it.
class ReadingPane : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // No QML engine creates this object, so the call an engine makes after creation is made by
        // hand.
        toastHost.componentComplete();
        // The models live in a directory of the test's own and are absent at first; the
        // regeneration gate's first case relies on that.
        bed = std::make_unique<ModelTestBed>(path(u"models"_s));
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
            modelEnvironmentProvider.overrideWithValue(bed->environment()),
            recorderFactoryProvider.overrideWithValue(
                RecorderFactory([]() -> std::shared_ptr<Recorder> { return std::make_shared<FakeRecorder>(); })),
        });
        // Builds the capture settings up front; the value itself is not needed, hence the cast.
        static_cast<void>(container->read(captureSettingsProvider));
        notebookId = createNotebook(u"Field notes"_s);
    }
    void TearDown() override
    {
        // Users go before what they use: the pane was started on the container, and the container
        // holds the test bed's environment and borrows the repository.
        pane.reset();
        container.reset();
        bed.reset();
        NoteStoreTest::TearDown();
    }

    /// A prose note with a transcript and one paragraph.
    QString proseNote(const QString &title = u"North shore"_s)
    {
        // Prose style together with a transcript is what gives a note the format switch and the
        // drop cap; tests about their absence change one of the conditions.
        NewNote note;
        note.title = title;
        note.blocks = paragraphs({u"The reeds came back."_s});
        note.notebookId = notebookId;
        note.style = NoteStyle::prose;
        note.rawTranscript = kTranscript;
        note.summary = QStringList{u"A walk."_s};
        return syncWait(repo().createNote(note));
    }

    /// A pane on `noteId` that has loaded it.
    ReadingPaneModel &open(const QString &noteId, bool inPane = true)
    {
        // This destroys the pane of an earlier call, so a reference returned by that call must not
        // be used any more.
        pane = std::make_unique<ReadingPaneModel>();
        pane->setNoteId(noteId);
        pane->setInPane(inPane);
        pane->start(*container);
        // EXPECT rather than ASSERT, because ASSERT returns from the function without a value and
        // this one has to return a reference. "missing" ends the wait as well as "ready".
        EXPECT_TRUE(waitUntil([this] { return pane->status() != u"loading"_s; }));
        return *pane;
    }

    // Dereferences the result without a check, so the note has to exist in the store.
    Note stored(const QString &noteId) { return *syncWait(repo().getNote(noteId)); }

    /// Waits until the pane shows the store's new state of the note.
    bool reloaded(std::function<bool()> done) { return waitUntil(std::move(done)); }

    ToastService toastHost;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::unique_ptr<ModelTestBed> bed;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ReadingPaneModel> pane;
    QString notebookId;
};

TEST(ReadingPaneBreadcrumb, JoinsThePartsThatAreThereInUpperCase)
{
    struct Case {
        std::optional<QString> notebook;
        std::optional<QString> folder;
        QString expected;
    };
    // The separator appears only between two real parts. A folder of " \t" is blank after trimming
    // and counts as absent, and without any part the result is empty.
    const Case cases[] = {
        {u"Field notes"_s, u"Lakes"_s, u"FIELD NOTES · LAKES"_s},
        {u"Field notes"_s, std::nullopt, u"FIELD NOTES"_s},
        {u"Field notes"_s, u" \t"_s, u"FIELD NOTES"_s},
        {std::nullopt, u"Lakes"_s, u"LAKES"_s},
        {u""_s, std::nullopt, u""_s},
        {std::nullopt, std::nullopt, u""_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(noteBreadcrumb(c.notebook, c.folder), c.expected);
}

TEST_F(ReadingPane, ShowsTheNoteWithItsPlaceAndFormatSwitch)
{
    const QString folderId = createFolder(notebookId, u"Lakes"_s);
    const QString id = proseNote();
    // proseNote() knows only the notebook, so the folder is given to the note by a move.
    syncWait(repo().moveNote(id, notebookId, folderId));
    ReadingPaneModel &model = open(id);
    ASSERT_EQ(model.status(), u"ready"_s);
    EXPECT_EQ(model.title(), u"North shore"_s);
    EXPECT_EQ(model.summary(), QStringList{u"A walk."_s});
    EXPECT_TRUE(model.showFormatSwitch());
    EXPECT_EQ(model.styleIndex(), 1);
    EXPECT_TRUE(model.document()->dropCap()) << "prose with a transcript";
    // The notebook's and folder's names may come in after the note is ready.
    EXPECT_TRUE(waitUntil([&] { return model.breadcrumb() == u"FIELD NOTES · LAKES"_s; }));
    EXPECT_EQ(model.bottomSpace(), 40);
}

TEST_F(ReadingPane, WithoutATranscriptOrWhilePendingThereIsNoSwitchAndNoDropCap)
{
    const QString bare = create(u"Plain"_s, {u"Just text."_s}, notebookId);
    ReadingPaneModel &plain = open(bare);
    EXPECT_FALSE(plain.showFormatSwitch());
    EXPECT_FALSE(plain.document()->dropCap());

    const QString pendingId = proseNote();
    // Sets just the pending flag; style and transcript stay as they were, so pending alone must be
    // what hides the switch and the drop cap.
    syncWait(repo().updateNote(pendingId, NoteUpdate{.pending = true}));
    // From here on `plain` refers to a destroyed model.
    ReadingPaneModel &pending = open(pendingId);
    EXPECT_TRUE(pending.pending());
    EXPECT_FALSE(pending.showFormatSwitch());
    EXPECT_FALSE(pending.document()->dropCap());
}

TEST_F(ReadingPane, ATrashedOrUnknownNoteIsNotFoundAndActionsStop)
{
    EXPECT_EQ(open(u"no-such-note"_s).status(), u"missing"_s);

    const QString id = proseNote();
    ReadingPaneModel &model = open(id);
    // The note is trashed directly in the store while the pane is open, so the pane may still be
    // showing it when setStyle runs. The action must find out by itself that the note is gone.
    syncWait(repo().trashNote(id));
    syncWait(model.setStyle(NoteStyle::outline));
    EXPECT_TRUE(router->calls().isEmpty()) << "no regeneration for a trashed note";
    EXPECT_TRUE(waitUntil([&] { return model.status() == u"missing"_s; }));
}

TEST_F(ReadingPane, TheFirstSwitchRegeneratesLaterSwitchesSwapWithoutAVersion)
{
    // With the cloud on, the regeneration gate is open without model files on disk.
    container->notifier(captureSettingsProvider).controller().setCloudProcessingEnabled(true);
    const QString id = proseNote();
    ReadingPaneModel &model = open(id);

    // Nothing cached for outline yet: a regeneration without a version first.
    syncWait(model.setStyle(NoteStyle::outline));
    ASSERT_EQ(router->log().size(), 1);
    EXPECT_EQ(router->log().at(0).location, u"/capture"_s);
    const auto target = router->log().at(0).extra.value<NewNoteTarget>();
    // recordHistory is off because the outline is added beside the prose, which stays available as
    // the alternate generation, so no version is needed to get it back.
    EXPECT_EQ(target, (NewNoteTarget{.regenerateNoteId = id, .style = NoteStyle::outline, .recordHistory = false}));

    // The regeneration has stored an outline with the prose as its alternate generation.
    syncWait(repo().updateNote(id, NoteUpdate{.title = u"Shore walk"_s,
                                              .blocks = paragraphs({u"- reeds"_s}),
                                              .style = NoteStyle::outline,
                                              .summary = QStringList{u"Outline summary."_s},
                                              .altGeneration = AltGeneration{NoteStyle::prose, u"North shore"_s,
                                                                             paragraphs({u"The reeds came back."_s}),
                                                                             {u"A walk."_s}}}));
    // Removes the capture opened by the first switch, so the empty log at the end speaks for the
    // two swaps alone.
    router->clear();
    // Counted after the update above, so only versions made by the swaps would change the number.
    const qsizetype versions = syncWait(repo().getNoteVersions(id)).size();

    syncWait(model.setStyle(NoteStyle::prose));
    Note note = stored(id);
    EXPECT_EQ(note.style, NoteStyle::prose);
    // The stored prose alternate carries the title "North shore"; the note keeping "Shore walk"
    // shows that a swap does not take the alternate's title.
    EXPECT_EQ(note.title, u"Shore walk"_s) << "switching keeps the title";
    EXPECT_EQ(note.blocks.at(0).text, u"The reeds came back."_s);
    EXPECT_EQ(note.summary, QStringList{u"A walk."_s});
    ASSERT_TRUE(note.altGeneration);
    // The two generations trade places: the prose moves into the note and the outline into the
    // alternate, so the way back again needs no capture.
    EXPECT_EQ(note.altGeneration->style, NoteStyle::outline);
    EXPECT_EQ(note.altGeneration->blocks.at(0).text, u"- reeds"_s);

    syncWait(model.setStyle(NoteStyle::outline));
    note = stored(id);
    EXPECT_EQ(note.style, NoteStyle::outline);
    EXPECT_EQ(note.title, u"Shore walk"_s);
    // This summary was held by the alternate while the prose was shown, so it too must survive the
    // round trip.
    EXPECT_EQ(note.summary, QStringList{u"Outline summary."_s});
    EXPECT_EQ(note.altGeneration->style, NoteStyle::prose);

    EXPECT_TRUE(router->calls().isEmpty()) << "no capture for a swap";
    EXPECT_EQ(syncWait(repo().getNoteVersions(id)).size(), versions) << "no version for a swap";
    // Index 0 is outline. The wait is needed because the store is changed first and the pane
    // follows.
    EXPECT_TRUE(waitUntil([&] { return model.styleIndex() == 0; })) << "the pane shows the swapped note";
}

TEST(ReadingPaneStyleCache, ASwitchTakesTheStoresContentNotAnOlderCopy)
{
    StyleCache cache;
    Note note;
    note.title = u"T"_s;
    note.style = NoteStyle::prose;
    note.blocks = {NoteBlock{QString(), NoteBlockType::paragraph, u"old prose"_s, 0}};
    // An alternate in outline style with no blocks is enough for the cache to have something to
    // switch to.
    note.altGeneration = AltGeneration{NoteStyle::outline, u"T"_s, {}, {}};
    // This first switch lets the cache see "old prose". The returned update is not applied, so the
    // note itself stays in prose.
    ASSERT_TRUE(cache.switchTo(note, NoteStyle::outline));

    // Swapped back and edited in prose on the editor page: the cached prose is out of date.
    note.blocks = {NoteBlock{QString(), NoteBlockType::paragraph, u"edited prose"_s, 0}};
    // The cache has met this note before, but the prose put aside must be the note's present
    // blocks, not the copy from the first call.
    const std::optional<NoteUpdate> swap = cache.switchTo(note, NoteStyle::outline);
    ASSERT_TRUE(swap);
    EXPECT_EQ(swap->altGeneration->blocks.at(0).text, u"edited prose"_s);
    // Applies by hand the parts that the way back depends on: the new style, and the alternate
    // that now holds the edited prose.
    note.style = NoteStyle::outline;
    note.altGeneration = swap->altGeneration;
    const std::optional<NoteUpdate> back = cache.switchTo(note, NoteStyle::prose);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->blocks->at(0).text, u"edited prose"_s);
    // `back` was not applied, so the note is still in outline and there is nothing to switch; the
    // result is empty.
    EXPECT_FALSE(cache.switchTo(note, NoteStyle::outline)) << "the note's own style";
}

TEST_F(ReadingPane, RegenerationNeedsTheCloudOrBothModels)
{
    const QString id = proseNote();
    ReadingPaneModel &model = open(id);
    ToastRecorder toasts;

    // New preferences and an empty model directory: neither the cloud nor the device can do the
    // work, so a message appears and no capture opens.
    syncWait(model.startRegenerate(NoteStyle::prose));
    EXPECT_TRUE(router->calls().isEmpty());
    EXPECT_EQ(toasts.messages(), QStringList{u"Regenerate runs in the cloud or on-device — turn on cloud processing in "
                                             u"Settings, or download the AI models."_s});

    ModelTestBed::writeSpeechModel(u"base"_s);
    // Both the speech model and the language model are now present, which opens the gate while the
    // cloud is still off.
    bed->writeLlm(LlmModel::e2b);
    syncWait(model.startRegenerate(NoteStyle::prose, true, true));
    ASSERT_EQ(router->log().size(), 1) << "on-device models present";
    EXPECT_EQ(router->log().at(0).extra.value<NewNoteTarget>(),
              (NewNoteTarget{.regenerateNoteId = id, .style = NoteStyle::prose, .summaryOnly = true}));

    // With one of the two models gone the device alone no longer qualifies, so the next success
    // can only come from the cloud setting.
    QFile::remove(ModelTestBed::speechModelPath(u"base"_s));
    container->notifier(captureSettingsProvider).controller().setCloudProcessingEnabled(true);
    syncWait(model.startRegenerate(NoteStyle::outline));
    // The log was not cleared: the first entry is the on-device run, the second this one. The
    // single toast is still the one from the refusal.
    EXPECT_EQ(router->log().size(), 2) << "the cloud needs no models";
    EXPECT_EQ(toasts.messages().size(), 1);
}

TEST_F(ReadingPane, ArrowKeysStepThroughTheOrderOnlyPlainAndNotAtTheEnds)
{
    const QString a = proseNote(u"A"_s);
    const QString b = proseNote(u"B"_s);
    const QString c = proseNote(u"C"_s);
    container->notifier(noteNavOrderProvider).setState({a, b, c});
    // `taken` is what handleKey returns and `selected` what selectedNoteProvider holds afterwards.
    // They differ at the ends of the order, where the key is used up but leads nowhere.
    struct Case {
        const char *name;
        QString shown;
        int key;
        int modifiers;
        bool repeat;
        bool taken;
        std::optional<QString> selected;
    };
    // With the order A, B, C, Right on B selects C, while Left on A is taken and selects nothing.
    // Chords, key repeats and other keys are not taken, which leaves them to other handlers.
    const Case cases[] = {
        {"right", b, Qt::Key_Right, 0, false, true, c},
        {"left", b, Qt::Key_Left, 0, false, true, a},
        {"left on the first", a, Qt::Key_Left, 0, false, true, std::nullopt},
        {"right on the last", c, Qt::Key_Right, 0, false, true, std::nullopt},
        {"with Ctrl", b, Qt::Key_Right, Qt::ControlModifier, false, false, std::nullopt},
        {"with Shift", b, Qt::Key_Left, Qt::ShiftModifier, false, false, std::nullopt},
        {"a key repeat", b, Qt::Key_Right, 0, true, false, std::nullopt},
        {"another key", b, Qt::Key_Down, 0, false, false, std::nullopt},
    };
    // Inside the loop `c` is the case and hides the id of note C; after the loop the name means
    // the id again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case; otherwise the note selected by the case before could pass for
        // this one's result.
        container->notifier(selectedNoteProvider).setState(std::nullopt);
        ReadingPaneModel &model = open(c.shown);
        EXPECT_EQ(model.handleKey(c.key, c.modifiers, c.repeat), c.taken);
        EXPECT_EQ(container->read(selectedNoteProvider), c.selected);
    }

    // B is now absent from the order, so it has no neighbours. The key is still taken, as at the
    // ends.
    container->notifier(noteNavOrderProvider).setState({a, c});
    ReadingPaneModel &outside = open(b);
    EXPECT_TRUE(outside.handleKey(Qt::Key_Right, 0, false));
    EXPECT_EQ(container->read(selectedNoteProvider), std::nullopt) << "a note not in the order";

    // As a page of its own the route is replaced instead.
    container->notifier(noteNavOrderProvider).setState({a, b, c});
    router->clear();
    // With inPane false the step goes through the router, and the selection must stay empty.
    ReadingPaneModel &page = open(b, false);
    page.handleKey(Qt::Key_Right, 0, false);
    EXPECT_EQ(router->calls(), QStringList{u"replace /note/"_s + c});
    EXPECT_EQ(container->read(selectedNoteProvider), std::nullopt);
}

TEST_F(ReadingPane, TheNoteBeingCreatedOnlySaysSo)
{
    const QString id = proseNote();
    int menus = 0;
    // Counts the requests instead of showing a menu, so the test can tell a blocked menu from an
    // opened one.
    container->addOverride(showNoteMenuProvider.overrideWithValue(
        ShowNoteMenu([&menus](ReadingPaneModel &, QQuickItem *) { ++menus; })));
    ReadingPaneModel &model = open(id);
    ToastRecorder toasts;

    // The pane compares the capture's active note with its own, so setting the state by hand is
    // enough to make this note count as being created.
    CaptureState creating;
    creating.activeNoteId = id;
    container->notifier(captureControllerProvider).setState(creating);
    ASSERT_TRUE(model.beingCreated());
    model.startEdit();
    model.showMenu(nullptr);
    // One message comes from startEdit and one from showMenu; neither action gets further than
    // that.
    EXPECT_EQ(toasts.messages(), (QStringList{u"This note is still being created."_s,
                                              u"This note is still being created."_s}));
    EXPECT_EQ(container->read(paneModeProvider), PaneMode::read);
    EXPECT_EQ(menus, 0);

    // A default state has no active note. The same pane has to notice this without being opened
    // again.
    container->notifier(captureControllerProvider).setState(CaptureState{});
    model.startEdit();
    EXPECT_EQ(container->read(paneModeProvider), PaneMode::edit);
    model.showMenu(nullptr);
    EXPECT_EQ(menus, 1);

    ReadingPaneModel &page = open(id, false);
    page.startEdit();
    // The full list holds only the page's push: editing in the pane changed the pane mode and made
    // no route call.
    EXPECT_EQ(router->calls(), QStringList{u"push /note/"_s + id + u"/edit"_s});
}

TEST_F(ReadingPane, ATaskTickIsStoredAndShown)
{
    NewNote note;
    note.title = u"Tasks"_s;
    // The task's state is the "[ ] " at the start of the bullet's text; ticking it rewrites the
    // text to "[x] " and keeps the rest.
    note.blocks = {NoteBlock{QString(), NoteBlockType::bullet, u"[ ] Book the projector"_s, 0}};
    note.notebookId = notebookId;
    const QString id = syncWait(repo().createNote(note));
    ReadingPaneModel &model = open(id);
    ASSERT_EQ(model.document()->count(), 1);
    model.document()->toggleTask(0);
    // The tick is written to the store first and the document shows it after a reload, so the two
    // are waited for separately.
    EXPECT_TRUE(waitUntil([&] { return stored(id).blocks.at(0).text == u"[x] Book the projector"_s; }));
    EXPECT_TRUE(waitUntil([&] { return model.document()->row(0).checked; }));
}

TEST_F(ReadingPane, ReTranscribeIsOfferedOnlyWithALocalRecordingAndOpensTheCapture)
{
    const QString id = proseNote();
    ReadingPaneModel &without = open(id);
    syncWait(without.openTranscript());
    // The recorded prompts pile up over the whole test: this flyout is index 0, and the one opened
    // with a recording is index 1.
    ASSERT_EQ(prompts->flyouts().size(), 1);
    const SideFlyoutPrompt &first = prompts->flyouts().at(0);
    EXPECT_EQ(first.title, u"TRANSCRIPT"_s);
    EXPECT_EQ(first.properties.value(u"transcript"_s), kTranscript);
    EXPECT_EQ(first.properties.value(u"canRetranscribe"_s), false);

    // The directory has to exist before the recording can be written into it.
    QDir().mkpath(audioDir());
    const QString recording = audioDir() + u"/walk.m4a"_s;
    // The bytes are no real audio; the test stops at the opened capture, so nothing here has to
    // decode them.
    ModelTestBed::writeFile(recording, "audio");
    syncWait(repo().updateNote(id, NoteUpdate{.audioPath = recording}));
    // The provider still holds the note without its recording, and a direct write to the store
    // does not refresh it.
    container->invalidate(noteProvider(id));
    ReadingPaneModel &with = open(id);
    // open() waits only until loading ends, so the recording's path is waited for as well.
    ASSERT_TRUE(waitUntil([&] { return with.note() && with.note()->audioPath; }));
    // Both answers are queued before the call, because syncWait returns only when the panel and
    // the confirmation after it are finished.
    prompts->answerFlyout(u"retranscribe"_s);
    prompts->answerConfirm(false);
    syncWait(with.openTranscript());
    EXPECT_EQ(prompts->flyouts().at(1).properties.value(u"canRetranscribe"_s), true);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Re-transcribe from audio?"_s);
    EXPECT_TRUE(router->calls().isEmpty()) << "not confirmed";

    // The whole exchange is repeated with fresh answers; only the confirmation differs, so it
    // alone decides whether the capture opens.
    prompts->answerFlyout(u"retranscribe"_s);
    prompts->answerConfirm(true);
    syncWait(with.openTranscript());
    ASSERT_EQ(router->log().size(), 1);
    // The expected path is the canonical one: if the test directory is reached through a symbolic
    // link, `recording` itself would not match. The note's own id is the import target, so no
    // other note is named.
    EXPECT_EQ(router->log().at(0).extra.value<NewNoteTarget>(),
              (NewNoteTarget{.sourcePath = QFileInfo(recording).canonicalFilePath(), .importNoteId = id}));
}

} // namespace
} // namespace orvane::test
