/*
 * Tests the recording pill of a note and the card shown for a pending note, over a real note store
 * and real files on disk. A ProviderContainer connects the models to the store, to in-memory
 * preferences and to fakes for prompts, recorder and audio engine. What a model shows depends on
 * files it looks up after it gets a note, so tests wait for resolved() or kind() before they read
 * labels or act. Actions are then judged by toasts, dialogs, stored notes or the capture request
 * left in a provider. The card fixture extends the pill fixture and shares its container and
 * files.
 */
#include "core/app/capture_settings_provider.h"
#include "core/app/app_folders.h"
#include "core/data/note_repository_provider.h"
#include "core/media/source_audio.h"
#include "core/sync/audio_backup_controller.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "core/app/preferences_provider.h"
#include "features/capture/capture_in_pane_controller.h"
#include "features/capture/capture_providers.h"
#include "features/notes/audio_section_model.h"
#include "features/notes/pending_card_model.h"
#include "features/player/audio_player_controller.h"
#include "platform/audio/recorder_provider.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_layout.h"
#include "support/fake_recorder.h"
#include "support/media_tools.h"
#include "support/note_store_fixture.h"
#include "support/sync_wait.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/toast_recorder.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A player whose every load fails or succeeds as the test says, so that the section's answer to
// a play failure shows without a media stack.
class ScriptedEngine final : public AudioEngine
{
public:
    explicit ScriptedEngine(bool fail)
        : m_fail(fail)
    {
    }
    // Runs as a coroutine, so the exception thrown for a failing engine is delivered to whoever
    // awaits the task. The path is recorded before that, which means `loaded` is set for failed
    // loads too.
    QCoro::Task<void> setSource(QUrl url) override
    {
        loaded = url.toLocalFile();
        if (m_fail)
            throw AudioEngineException(u"Cannot open the file."_s);
        co_return;
    }
    void play() override {}
    void pause() override {}
    void stop() override {}
    void seek(std::chrono::milliseconds) override {}
    void setSpeed(double) override {}
    // Stays false even after play(), so tests can't use it to tell whether playback started; they
    // look at the controller and at `loaded`.
    bool isPlaying() const override { return false; }

    QString loaded;

private:
    bool m_fail;
};

// Units are steps of 1024, so 512'000 / 1024 gives "500 KB", and 1023 bytes round up to "1 KB".
// Megabytes carry one decimal below ten, as in 3'500'000 / 1'048'576 = 3.34, shown as "3.3 MB",
// and none from there on. An unknown, zero or negative size gives an empty text.
TEST(AudioSectionSize, SizesReadAsThePillWritesThem)
{
    const std::pair<std::optional<qint64>, const char *> cases[] = {
        {std::nullopt, ""}, {0, ""},           {-5, ""},          {512'000, "500 KB"}, {1023, "1 KB"},
        {1'048'576, "1.0 MB"}, {3'500'000, "3.3 MB"}, {10'485'760, "10 MB"}, {50 * 1'048'576LL, "50 MB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatRecordingSize(bytes), QLatin1String(text)) << bytes.value_or(-1);
}

// A reason is given only when the backup is running, recordings are kept, the note has no backup
// yet and the size is known. If any of these fails there is no badge, even for a file over the
// limit.
TEST(AudioSectionSize, TheBadgeOnlyMarksARecordingTheRunningBackupLeavesOut)
{
    // The limit itself still fits, and one byte more is too large. Size is judged before storage,
    // so an oversized file reports fileTooLarge even in the overCap phase.
    constexpr qint64 limit = 134'152'192;
    using P = AudioBackupPhase;
    using R = AudioBackupSkipReason;
    struct Case {
        const char *name;
        P phase;
        bool keep, hasBackupId;
        std::optional<qint64> size;
        std::optional<R> reason;
    };
    const Case cases[] = {
        {"at the limit", P::idle, true, false, limit, std::nullopt},
        {"one byte over", P::idle, true, false, limit + 1, R::fileTooLarge},
        {"storage full", P::overCap, true, false, 1000, R::storageFull},
        {"too large beats storage full", P::overCap, true, false, limit + 1, R::fileTooLarge},
        {"signed out", P::disabled, true, false, limit + 1, std::nullopt},
        {"recordings not kept", P::idle, false, false, limit + 1, std::nullopt},
        {"already backed up", P::idle, true, true, limit + 1, std::nullopt},
        {"size unknown", P::overCap, true, false, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recordingSkipReason(c.phase, c.keep, c.hasBackupId, c.size), c.reason) << c.name;
}

// Holds everything the pill needs, with the audio folder created up front. PendingCard below
// inherits this set-up, so a change here affects the tests of both models.
class AudioSection : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        toastHost.componentComplete();
        // The provider gets a pointer that doesn't own the repository, because the fixture keeps
        // and destroys it.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            recorderFactoryProvider.overrideWithValue(RecorderFactory(
                [] { return std::static_pointer_cast<Recorder>(std::make_shared<FakeRecorder>()); })),
            audioEngineFactoryProvider.overrideWithValue(AudioEngineFactory([this] {
                // failPlay is read when the engine is built, not on each load, so a test has to
                // set it before the first play().
                auto made = std::make_unique<ScriptedEngine>(failPlay);
                // Keeps a plain pointer for the checks while ownership passes to the caller. It is
                // valid only as long as that owner keeps the engine.
                engine = made.get();
                return made;
            }))});
        QDir().mkpath(audioDir());
    }
    void TearDown() override
    {
        // The container must not outlive the store, whose repository it merely borrows.
        container.reset();
        NoteStoreTest::TearDown();
    }

    /// A kept recording of `bytes` in the audio folder.
    QString keptFile(const QString &name, qint64 bytes)
    {
        const QString file = audioDir() + u'/' + name;
        QFile out(file);
        // Opening for writing empties an existing file, so calling this again with the same name
        // replaces the earlier recording.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // Sets the length without writing the contents, which keeps even the file of more than 134
        // million bytes cheap to make.
        out.resize(bytes);
        return file;
    }

    std::unique_ptr<AudioSectionModel> section(const Note &note)
    {
        auto model = std::make_unique<AudioSectionModel>();
        model->start(*container);
        model->setNote(note);
        // The model looks for the file after setNote(), and until it has resolved its label and
        // icon say nothing reliable.
        EXPECT_TRUE(waitUntil([&] { return model->resolved(); }));
        return model;
    }

    ToastService toastHost;
    ToastRecorder toasts;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    bool failPlay = false;
    // Null until the factory has run, so it may be read only after a play().
    ScriptedEngine *engine = nullptr;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(AudioSection, ShowsNothingWithoutARecordingAndAPlayPillForAKeptOne)
{
    Note bare;
    bare.id = u"n0"_s;
    EXPECT_FALSE(section(bare)->shown());

    Note note;
    note.id = u"n1"_s;
    note.title = u"Walk"_s;
    note.audioPath = keptFile(u"walk.m4a"_s, 2048);
    // 3'723'000 ms are 3723 s, that is 3600 + 2 × 60 + 3, which the pill writes as "1:02:03".
    note.audioDurationMs = 3'723'000;
    auto model = section(note);
    EXPECT_TRUE(model->shown());
    EXPECT_EQ(model->label(), u"Play recording"_s);
    EXPECT_EQ(model->icon(), u"play"_s);
    EXPECT_EQ(model->trailing(), u"1:02:03"_s);
    EXPECT_FALSE(model->skipBadge()) << "the backup is not running";

    syncWait(model->play());
    // The engine received the very path stored in the note, and the controller now carries the
    // note's id as the one being played.
    EXPECT_EQ(engine->loaded, *note.audioPath);
    EXPECT_EQ(container->read(audioPlayerControllerProvider).id, u"n1"_s);
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(AudioSection, APlayerThatCannotOpenTheFileGivesAToast)
{
    // Must come before play(), since the engine takes the value when it is created.
    failPlay = true;
    Note note;
    note.id = u"n1"_s;
    note.audioPath = keptFile(u"broken.m4a"_s, 10);
    auto model = section(note);
    syncWait(model->play());
    EXPECT_EQ(toasts.messages(), QStringList{u"Couldn\u2019t play this recording."_s});
    // After the failure the controller holds no id, so no note is left looking as if it were
    // playing.
    EXPECT_FALSE(container->read(audioPlayerControllerProvider).id);
}

TEST_F(AudioSection, AMissingKeptFileWithABackupOffersTheDownloadWithItsSize)
{
    Note note;
    note.id = u"n1"_s;
    // The path is set but no such file is written. The model therefore has to check the disk,
    // because the stored path alone would suggest a playable recording.
    note.audioPath = audioDir() + u"/gone.m4a"_s;
    note.audioBackupId = u"bk1"_s;
    // With only the backup left, the pill shows this size in place of a duration.
    note.audioBackupBytes = 3'500'000;
    auto model = section(note);
    EXPECT_TRUE(model->shown());
    EXPECT_EQ(model->label(), u"Download recording"_s);
    EXPECT_EQ(model->icon(), u"arrowDown"_s);
    EXPECT_EQ(model->trailing(), u"3.3 MB"_s);

    // Signed out, the backup restores nothing: the pill comes back without a message.
    syncWait(model->download());
    EXPECT_FALSE(model->downloading());
    EXPECT_FALSE(model->downloadFailed());
    EXPECT_EQ(model->label(), u"Download recording"_s);
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(AudioSection, TheBadgeExplainsWhyTheRecordingIsNotBackedUp)
{
    Note note;
    note.id = u"n1"_s;
    // One byte over the limit from the size test, so the file is too large whatever the storage
    // phase.
    note.audioPath = keptFile(u"big.m4a"_s, 134'152'193);
    auto model = section(note);
    // The badge depends on the backup's phase as well, and setting it to idle stands for a backup
    // that is running.
    container->notifier(audioBackupControllerProvider).setState(AudioBackupStatus{AudioBackupPhase::idle});
    ASSERT_TRUE(model->skipBadge());
    syncWait(model->explain());
    ASSERT_EQ(prompts->infos().size(), 1);
    EXPECT_EQ(prompts->infos().front().title, u"File too large"_s);

    container->notifier(audioBackupControllerProvider).setState(AudioBackupStatus{AudioBackupPhase::overCap});
    keptFile(u"big.m4a"_s, 1000);
    Note smaller = note;
    // At 1000 bytes the size is no longer a reason, so what remains is the overCap phase and the
    // dialog changes its title.
    smaller.audioPath = keptFile(u"small.m4a"_s, 1000);
    model->setNote(smaller);
    // A new note starts a new lookup, so the model has to resolve again before explain() can use
    // the new size.
    ASSERT_TRUE(waitUntil([&] { return model->resolved(); }));
    syncWait(model->explain());
    ASSERT_EQ(prompts->infos().size(), 2);
    EXPECT_EQ(prompts->infos().back().title, u"Storage limit exceeded"_s);
}

// Adds the pending card to the pill's fixture. A test sets up what is left of a note, such as a
// transcript, a kept file, a backup id or a raw tee, and reads which kind of card the model picks.
class PendingCard : public AudioSection
{
protected:
    std::unique_ptr<PendingCardModel> card(const Note &note)
    {
        auto model = std::make_unique<PendingCardModel>();
        model->start(*container);
        model->setNote(note);
        // Gives the lookup a first turn of the event loop. It may need more than one, so callers
        // still wait for the kind they expect.
        QCoreApplication::processEvents();
        return model;
    }
    /// A raw-audio tee of the note, as a capture cut short leaves it.
    void tee(const QString &noteId)
    {
        QDir().mkpath(pendingSourceDir());
        // ASSERT_TRUE leaves only this function when it fails, not the calling test, which would
        // go on without a tee.
        ASSERT_TRUE(writeFile(pendingSourcePath(noteId), QByteArray(32000, '\0')));
    }
};

TEST_F(PendingCard, TheKindFollowsWhatTheNoteStillHas)
{
    struct Case {
        const char *name;
        std::optional<QString> transcript;
        bool keptAudio, backup, teed;
        const char *kind;
    };
    // A transcript leads to "finish", a kept file or a backup to "saved", and a tee alone to
    // "unsaved". A transcript of blanks counts as no transcript, so that row ends as "none".
    const Case cases[] = {
        {"a transcript", u"Words."_s, false, false, false, "finish"},
        {"a transcript of spaces", u"   "_s, false, false, false, "none"},
        {"a kept recording", std::nullopt, true, false, false, "saved"},
        {"a backup", std::nullopt, false, true, false, "saved"},
        {"raw audio only", std::nullopt, false, false, true, "unsaved"},
        {"nothing", std::nullopt, false, false, false, "none"},
    };
    int i = 0;
    for (const Case &c : cases) {
        Note note;
        // Files and tees are found by note id or name, so each row gets its own id and can't pick
        // up what an earlier row left on disk.
        note.id = u"p%1"_s.arg(++i);
        note.pending = true;
        note.rawTranscript = c.transcript;
        if (c.keptAudio)
            note.audioPath = keptFile(note.id + u".wav"_s, 100);
        if (c.backup)
            note.audioBackupId = u"bk"_s;
        if (c.teed)
            tee(note.id);
        auto model = card(note);
        EXPECT_TRUE(waitUntil([&] { return model->kind() == QLatin1String(c.kind); })) << c.name;
    }

    Note finished;
    finished.id = u"done"_s;
    // A note that isn't pending gives an empty kind, which differs from "none", the kind of a
    // pending note with nothing left to work from.
    EXPECT_EQ(card(finished)->kind(), QString());
}

TEST_F(PendingCard, FinishAndGenerateOpenTheCaptureForThisNote)
{
    // The width and the cloud setting are in place before the card acts, because the request is
    // expected in the pane's provider and not as a route.
    container->notifier(windowWidthProvider).setState(1000);
    container->notifier(captureSettingsProvider).controller().setCloudProcessingEnabled(true);
    const QString notebookId = createNotebook(u"Inbox"_s);

    // A transcript that was never shaped: the pane regenerates it in the note's style, off the record.
    NewNote shaped;
    shaped.title = u"Shore"_s;
    shaped.notebookId = notebookId;
    shaped.style = NoteStyle::prose;
    shaped.rawTranscript = u"The reeds came back."_s;
    shaped.pending = true;
    // Stored for real, because the pane loads the note by its id.
    const QString shapedId = syncWait(repo().createNote(shaped));
    ReadingPaneModel pane;
    pane.setNoteId(shapedId);
    pane.start(*container);
    PendingCardModel finish;
    finish.start(*container);
    // This card gets its note through the pane instead of setNote(), so it has to follow the
    // pane's loading before a kind appears.
    finish.setPane(&pane);
    ASSERT_TRUE(waitUntil([&] { return finish.kind() == u"finish"_s; }));
    EXPECT_EQ(finish.actionLabel(), u"Finish note"_s);
    finish.act();
    ASSERT_TRUE(waitUntil([&] { return container->read(captureInPaneProvider).has_value(); }));
    EXPECT_EQ(container->read(captureInPaneProvider)->target,
              (NewNoteTarget{.regenerateNoteId = shapedId, .style = NoteStyle::prose, .recordHistory = false}));
    // Without this the second half could pass on the request left over from the first.
    container->notifier(captureInPaneProvider).clear();

    // A kept recording: the capture imports it into this very note.
    Note recorded;
    recorded.id = u"rec"_s;
    recorded.notebookId = notebookId;
    recorded.folderId = u"f1"_s;
    recorded.pending = true;
    recorded.audioPath = keptFile(u"rec.m4a"_s, 100);
    // This note is handed straight to the card and never stored; its fields and the file on disk
    // are enough to build the request.
    auto generate = card(recorded);
    ASSERT_TRUE(waitUntil([&] { return generate->kind() == u"saved"_s; }));
    EXPECT_EQ(generate->actionLabel(), u"Generate from audio"_s);
    generate->act();
    const auto request = container->read(captureInPaneProvider);
    ASSERT_TRUE(request.has_value());
    // The import names the note itself as its destination and carries over its notebook and
    // folder, so generating fills this note instead of adding another.
    EXPECT_EQ(request->target, (NewNoteTarget{.notebookId = notebookId,
                                              .folderId = u"f1"_s,
                                              .sourcePath = recorded.audioPath,
                                              .importNoteId = u"rec"_s}));
}

TEST_F(PendingCard, TheNoteBeingCreatedNeverGetsTheUnsavedCard)
{
    Note note;
    note.id = u"live"_s;
    note.pending = true;
    // With a tee on disk this note would normally get the "unsaved" card, as in the table above.
    // The running capture has to win over it.
    tee(note.id);
    CaptureState state;
    state.stage = CaptureStage::recording;
    // The match is made by id: the card is held back because the capture's active note is this
    // one.
    state.activeNoteId = note.id;
    container->notifier(captureControllerProvider).setState(state);
    auto model = card(note);
    QCoreApplication::processEvents();
    EXPECT_TRUE(waitUntil([&] { return model->kind() == u"none"_s; }));

    // "Try again" there only says that the note is still being made.
    syncWait(model->retrySaveRecording());
    EXPECT_EQ(toasts.messages(), QStringList{u"This note is still being created."_s});
}

TEST_F(PendingCard, TryAgainSalvagesOnceAndAFailureLeavesTheCard)
{
    NewNote placeholder;
    placeholder.title = u""_s;
    placeholder.notebookId = createNotebook(u"Inbox"_s);
    placeholder.pending = true;
    const QString id = syncWait(repo().createNote(placeholder));
    // The tee belongs to a placeholder that exists in the store, so the salvage has both audio to
    // save and a note to attach it to.
    tee(id);
    auto stored = syncWait(repo().getNote(id));
    ASSERT_TRUE(stored);
    auto model = card(*stored);
    ASSERT_TRUE(waitUntil([&] { return model->kind() == u"unsaved"_s; }));
    EXPECT_EQ(model->actionLabel(), u"Try again"_s);

    // The task starts running at once and returns at its first suspension. The label can therefore
    // be checked while the save is under way, before anything is awaited.
    auto first = model->retrySaveRecording();
    EXPECT_EQ(model->actionLabel(), u"Saving recording\u2026"_s);
    auto second = model->retrySaveRecording(); // a second tap while saving starts nothing
    // The second task ends by itself while the first is still open, which shows that it neither
    // joined nor restarted the salvage.
    syncWait(std::move(second));
    EXPECT_TRUE(model->saving()) << "the first salvage still runs alone";
    syncWait(std::move(first));
    EXPECT_FALSE(model->saving());
    EXPECT_TRUE(toasts.messages().isEmpty());
    const auto salvaged = syncWait(repo().getNote(id));
    ASSERT_TRUE(salvaged && salvaged->audioPath);
    // Once the note has its recording the tee is removed, so the same audio can't be offered for
    // saving again.
    EXPECT_FALSE(hasPendingSourceAudio(id));

    // Without a tee nothing is saved: the toast, and the card stays as it was.
    Note other = *stored;
    // A tee is written for an id that the store doesn't hold. The card therefore starts as
    // "unsaved", but the salvage can't complete and ends in the toast.
    other.id = u"missing"_s;
    tee(other.id);
    auto failing = card(other);
    ASSERT_TRUE(waitUntil([&] { return failing->kind() == u"unsaved"_s; }));
    syncWait(failing->retrySaveRecording());
    EXPECT_EQ(toasts.messages(), QStringList{u"The recording still couldn\u2019t be saved."_s});
    // The kind doesn't change after a failure, so the user can try again.
    EXPECT_EQ(failing->kind(), u"unsaved"_s);
}

} // namespace
