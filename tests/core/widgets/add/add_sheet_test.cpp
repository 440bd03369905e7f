/*
 * Tests adding something new, from the choice of a notebook to the screen that opens. The
 * controller's steps are called directly on a real note store, with scripted prompts, picker and
 * router: resolve the target, ask for a file, check its size or read it, then open a route or fill
 * the pane. The window width decides between route and pane for writing and capturing. The last
 * tests open the sheet itself, by its dock button and through the shortcut hook, and check its
 * entries and how it closes.
 */
#include "app/desktop_shortcuts.h"
#include "app/orvane_app_controller.h"
#include "core/app/capture_settings_provider.h"
#include "core/app/preferences_provider.h"
#include "core/app/recording_service.h"
#include "core/data/note_repository_provider.h"
#include "core/widgets/add/add_sheet.h"
#include "core/widgets/add/add_sheet_controller.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_in_pane_controller.h"
#include "features/notes/providers/notes_refresh.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"
#include "platform/prefs/in_memory_preferences.h"

#include "support/note_store_fixture.h"
#include "support/sync_wait.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kAudioFilter = u"Audio (*.mp3 *.m4a *.aac *.wav *.flac *.ogg *.opus *.aiff *.amr *.mp4 *.wma)"_s;
const QString kTooLarge =
    u"This clip is over the 128 MB limit for cloud processing. Process it on this device instead?"_s;

/// A script for the "Add to notebook" picker: answers `answer` and counts the questions.
struct ScriptedPicker {
    // No value stands for a picker that was dismissed.
    std::optional<QString> answer;
    // Holds one entry per question, with the names of the notebooks that were offered.
    QList<QStringList> asked;
};

// Runs the controller against a container whose preferences, repository, prompts, router and
// picker are replaced. The fixture keeps its own pointers to the fakes, so a test can script
// answers before an action and read what was recorded after it.
class AddSheet : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        // The base has to be set up first, because the overrides below take the address of repo().
        NoteStoreTest::SetUp();
        picker = std::make_shared<ScriptedPicker>();
        // The picker lambda captures this copy instead of the fixture, so it shares the script and
        // keeps it alive by itself.
        std::shared_ptr<ScriptedPicker> script = picker;
        // The repository goes in through a shared_ptr with an empty owner. It points at the store
        // without owning it, so dropping the container does not delete the repository.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
            noteRepositoryProvider.overrideWithValue(std::shared_ptr<NoteRepository>(std::shared_ptr<void>(), &repo())),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<AppRouter>(router)),
            notebookPickerProvider.overrideWithValue(NotebookPicker(
                [script](ProviderContainer &, QList<Notebook> notebooks) -> QCoro::Task<std::optional<QString>> {
                    QStringList names;
                    for (const Notebook &notebook : notebooks)
                        names.append(notebook.name);
                    script->asked.append(names);
                    co_return script->answer;
                })),
        });
        setWide(false);
        // The QML engine calls componentComplete() on objects it creates. This host is a plain C++
        // member, so the call is made by hand.
        toastHost.componentComplete();
    }

    void TearDown() override
    {
        // The container goes first because it holds a pointer to the repository without owning it,
        // and the base's teardown comes next.
        container.reset();
        NoteStoreTest::TearDown();
    }

    // Tests call this after changing notebooks directly in the store, so that the controller reads
    // the new list through the container.
    void refreshNotes() { refreshNotesContainer(*container); }
    // A width of 839 stands for the one-pane layout and 1000 for the two-pane one.
    void setWide(bool wide) { container->notifier(windowWidthProvider).setState(wide ? 1000 : 839); }
    void setCloud(bool on)
    {
        container->notifier(captureSettingsProvider).controller().setCloudProcessingEnabled(on);
        // Waits until the provider shows the new value, so the next action cannot still read the
        // old setting. A failed assertion leaves this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return container->read(captureSettingsProvider).cloudProcessingEnabled == on; }));
    }

    AddSheetOpener opener(std::optional<QString> notebookId = std::nullopt,
                          std::optional<QString> folderId = std::nullopt)
    {
        // Describes an opener that never had a view: the pointer is null and hasView is false.
        // That differs from a view that has since been destroyed, which stops the action.
        return AddSheetOpener{container.get(), nullptr, false, std::move(notebookId), std::move(folderId)};
    }

    /// A file of `size` zero bytes that takes no room on disk.
    QString sparseFile(const QString &name, qint64 size)
    {
        const QString file = path(name);
        QFile out(file);
        // resize() extends the file without writing its content. EXPECT is used because gtest's
        // ASSERT macros cannot appear in a function that returns a value.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.resize(size));
        return file;
    }

    /// The capture the last action opened on the one-pane layout's route, if any.
    std::optional<NewNoteTarget> pushedCapture() const
    {
        // Returns the earliest matching push in the log, so a test that runs several captures has
        // to clear the router between them.
        for (const RecordingRouter::Call &call : router->log()) {
            if (call.kind == u"push" && call.location == u"/capture")
                return call.extra.value<NewNoteTarget>();
        }
        return std::nullopt;
    }

    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::shared_ptr<ScriptedPicker> picker;
    std::unique_ptr<ProviderContainer> container;
    ToastService toastHost;
    ToastRecorder toasts;
};

} // namespace

TEST_F(AddSheet, TheTargetIsTheGivenNotebookTheOnlyOneOrThePick)
{
    const AddTarget given = syncWait(AddSheetController::_resolveTargetNotebook(opener(u"nb-given"_s)));
    // The given id is passed through although no such notebook exists in the store. The flag is
    // true when the action may go on.
    EXPECT_EQ(given, (AddTarget{u"nb-given"_s, true}));

    // "all" (the all-notes screen) is no notebook: with none at all the writer of the note chooses.
    EXPECT_EQ(syncWait(AddSheetController::_resolveTargetNotebook(opener(u"all"_s))), (AddTarget{std::nullopt, true}));

    const QString only = createNotebook(u"Inbox"_s);
    refreshNotes();
    // With a single notebook there is nothing to choose, so it is taken without a question.
    EXPECT_EQ(syncWait(AddSheetController::_resolveTargetNotebook(opener())), (AddTarget{only, true}));
    EXPECT_TRUE(picker->asked.isEmpty());

    createNotebook(u"Work"_s);
    const QString third = createNotebook(u"Trips"_s);
    refreshNotes();
    picker->answer = third;
    // With three notebooks "all" can't be resolved without help, so the picker is asked once and
    // offered all three.
    EXPECT_EQ(syncWait(AddSheetController::_resolveTargetNotebook(opener(u"all"_s))), (AddTarget{third, true}));
    ASSERT_EQ(picker->asked.size(), 1);
    EXPECT_EQ(picker->asked[0].size(), 3);

    picker->answer.reset();
    // A dismissed picker gives the default target, which differs from "no notebook, but go on"
    // above: the action ends here.
    EXPECT_EQ(syncWait(AddSheetController::_resolveTargetNotebook(opener())), AddTarget{}) << "picker dismissed";

    // The opener went away while the notebooks were read: nothing is asked.
    auto *view = new QObject;
    AddSheetOpener gone = opener();
    gone.view = view;
    // hasView records that there was a view, so a pointer that is now dead means the opener has
    // gone.
    gone.hasView = true;
    delete view;
    picker->answer = third;
    EXPECT_EQ(syncWait(AddSheetController::_resolveTargetNotebook(gone)), AddTarget{});
    // The count is still two: the answered question and the dismissed one.
    EXPECT_EQ(picker->asked.size(), 2);
}

TEST_F(AddSheet, WriteAndRecordKeepTheFolderAndFollowTheLayout)
{
    const QString inbox = createNotebook(u"Inbox"_s);
    refreshNotes();

    // "all" resolves to the one existing notebook, and the folder is carried along unchanged.
    syncWait(AddSheetController::_create(opener(u"all"_s, u"f1"_s), u"/compose"_s));
    syncWait(AddSheetController::_create(opener(std::nullopt, u"f1"_s), u"/capture"_s));
    ASSERT_EQ(router->log().size(), 2);
    EXPECT_EQ(router->log()[0].location, u"/compose"_s);
    EXPECT_EQ(router->log()[0].extra.value<NewNoteTarget>(), (NewNoteTarget{.notebookId = inbox, .folderId = u"f1"_s}));
    EXPECT_EQ(pushedCapture(), (NewNoteTarget{.notebookId = inbox, .folderId = u"f1"_s}));

    router->clear();
    setWide(true);
    syncWait(AddSheetController::_create(opener(std::nullopt, u"f1"_s), u"/compose"_s));
    // In the two-pane layout the target goes into a provider instead of a route. ComposeTarget
    // takes the folder first and the notebook second.
    EXPECT_EQ(container->read(composeTargetProvider), (ComposeTarget{u"f1"_s, inbox}));
    syncWait(AddSheetController::_create(opener(u"nb-other"_s, u"f2"_s), u"/capture"_s));
    EXPECT_FALSE(container->read(composeTargetProvider)) << "the capture takes the pane's place";
    const auto request = container->read(captureInPaneProvider);
    ASSERT_TRUE(request && request->target);
    EXPECT_EQ(*request->target, (NewNoteTarget{.notebookId = u"nb-other"_s, .folderId = u"f2"_s}));
    // The log was cleared before the layout changed, so an empty one proves that neither action
    // pushed a route.
    EXPECT_TRUE(router->log().isEmpty());
}

TEST_F(AddSheet, AnAudioFileIsSizedOnlyForTheCloudAndALargeOneIsOfferedToTheDevice)
{
    const QString inbox = createNotebook(u"Inbox"_s);
    refreshNotes();
    // 128 × 1024 × 1024 = 134217728 bytes is the largest size sent without a question, and the
    // next file is one byte longer.
    const QString exact = sparseFile(u"exact.m4a"_s, 134217728);
    const QString over = sparseFile(u"over.m4a"_s, 134217729);
    setCloud(true);

    // Exactly the limit goes to the cloud without a question.
    prompts->answerFile(exact);
    syncWait(AddSheetController::_importAudio(opener()));
    ASSERT_EQ(prompts->fileDialogs().size(), 1);
    EXPECT_EQ(prompts->fileDialogs()[0].nameFilters, QStringList{kAudioFilter});
    EXPECT_TRUE(prompts->confirms().isEmpty());
    EXPECT_EQ(pushedCapture(), (NewNoteTarget{.notebookId = inbox, .sourcePath = exact}));

    // One byte more: asked, and "Process on device" forces the device.
    router->clear();
    prompts->answerFile(over);
    prompts->answerConfirm(true);
    syncWait(AddSheetController::_importAudio(opener()));
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms()[0].title, u"Too large for cloud processing"_s);
    EXPECT_EQ(prompts->confirms()[0].message, kTooLarge);
    EXPECT_EQ(prompts->confirms()[0].confirmLabel, u"Process on device"_s);
    EXPECT_FALSE(prompts->confirms()[0].destructive);
    // The accepted question sets forceLocal, so this clip stays on the device although the cloud
    // setting is still on.
    EXPECT_EQ(pushedCapture(), (NewNoteTarget{.notebookId = inbox, .sourcePath = over, .forceLocal = true}));

    // Cancelled: nothing opens.
    router->clear();
    prompts->answerFile(over);
    prompts->answerConfirm(false);
    syncWait(AddSheetController::_importAudio(opener()));
    EXPECT_TRUE(router->log().isEmpty());

    // No file chosen: nothing at all.
    prompts->answerFile(std::nullopt);
    syncWait(AddSheetController::_importAudio(opener()));
    EXPECT_TRUE(router->log().isEmpty());
    EXPECT_TRUE(toasts.shown().isEmpty());

    // A file that cannot be measured is reported once.
    prompts->answerFile(path(u"gone.m4a"_s));
    syncWait(AddSheetController::_importAudio(opener()));
    EXPECT_EQ(toasts.messages(), QStringList{u"Could not open that file.\nThe file could not be found."_s});
    EXPECT_TRUE(router->log().isEmpty());

    // Without the cloud the length is never read: even a missing file goes on to the capture,
    // which reports it there.
    setCloud(false);
    prompts->answerFile(path(u"gone.m4a"_s));
    syncWait(AddSheetController::_importAudio(opener()));
    // The counts run over the whole test: two questions from the large file, one accepted and one
    // cancelled, and the toast from the step before. This step adds neither.
    EXPECT_EQ(prompts->confirms().size(), 2);
    EXPECT_EQ(pushedCapture(), (NewNoteTarget{.notebookId = inbox, .sourcePath = path(u"gone.m4a"_s)}));
    EXPECT_EQ(toasts.shown().size(), 1);
}

TEST_F(AddSheet, AVideoIsNeverSizedAndOpensTheCaptureAsVideo)
{
    const QString inbox = createNotebook(u"Inbox"_s);
    refreshNotes();
    setCloud(true);
    setWide(true);
    // At 300000000 bytes the file is well over the audio limit of 134217728 and the cloud is on,
    // so a size check would have asked.
    const QString large = sparseFile(u"talk.mp4"_s, 300000000);
    prompts->answerFile(large);
    syncWait(AddSheetController::_importVideo(opener(std::nullopt, u"f1"_s)));
    ASSERT_EQ(prompts->fileDialogs().size(), 1);
    EXPECT_EQ(prompts->fileDialogs()[0].nameFilters,
              QStringList{u"Video (*.mp4 *.mov *.m4v *.avi *.mkv *.webm)"_s});
    EXPECT_TRUE(prompts->confirms().isEmpty());
    const auto request = container->read(captureInPaneProvider);
    ASSERT_TRUE(request && request->target);
    EXPECT_EQ(*request->target,
              (NewNoteTarget{.notebookId = inbox, .folderId = u"f1"_s, .sourcePath = large, .isVideo = true}));
}

TEST_F(AddSheet, ATextFileWithoutNotebooksGoesToANewNotesNotebookAndOpensOnItsOwnPage)
{
    // The passes share one store. The first starts without notebooks, and the second finds the one
    // the first import made.
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "two panes" : "one pane");
        setWide(wide);
        router->clear();
        const QString file = path(u"list.md"_s);
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write("# Shopping\n\n- milk\n- bread\n");
        }
        const QStringList notebooksBefore = column(u"SELECT id FROM notebooks WHERE is_deleted = 0"_s);
        prompts->answerFile(file);
        syncWait(AddSheetController::_importFile(opener()));

        // After the second pass two notes have this title; the newest comes first, so front() is
        // the note from the current pass.
        const QStringList notes = column(u"SELECT id FROM notes WHERE title = 'Shopping' AND is_deleted = 0 "
                                         u"ORDER BY created_at DESC"_s);
        ASSERT_FALSE(notes.isEmpty());
        // An imported note is pushed as a route in both layouts, unlike writing and capturing,
        // which use the pane when the window is wide.
        EXPECT_EQ(router->calls(), QStringList{u"push /note/"_s + notes.front()});
        if (notebooksBefore.isEmpty()) {
            const std::optional<Note> note = syncWait(repo().getNote(notes.front()));
            ASSERT_TRUE(note);
            EXPECT_EQ(scalar(u"SELECT name FROM notebooks WHERE id = ?1"_s, {note->notebookId}).toString(),
                      u"Notes"_s);
        }
        // Without this the second pass would work from the notebook list read before the first
        // import.
        refreshNotes();
    }
    EXPECT_EQ(column(u"SELECT name FROM notebooks WHERE is_deleted = 0"_s), QStringList{u"Notes"_s})
        << "the second import goes to the notebook the first one made";
}

TEST_F(AddSheet, AnUnreadableTextFileIsReportedAndMakesNothing)
{
    createNotebook(u"Inbox"_s);
    refreshNotes();
    const QString file = path(u"broken.txt"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // In UTF-8 the byte E9 opens a three-byte sequence and must be followed by two
        // continuation bytes. A space follows here, so the text is not valid.
        out.write("caf\xe9 au lait\n");
    }
    const qint64 before = scalar(u"SELECT count(*) FROM notes"_s).toLongLong();
    prompts->answerFile(file);
    syncWait(AddSheetController::_importFile(opener()));
    EXPECT_EQ(toasts.messages(), QStringList{u"Could not import that file.\nThe file is not UTF-8 text."_s});
    EXPECT_EQ(scalar(u"SELECT count(*) FROM notes"_s).toLongLong(), before);
    EXPECT_TRUE(router->log().isEmpty());
}

TEST_F(AddSheet, TheEntriesFollowTheOpenerAndTheRecordSubtitleIsReadAtOpening)
{
    const auto keys = [](const QVariantList &entries) {
        QStringList found;
        for (const QVariant &entry : entries)
            found.append(entry.toMap().value(u"key"_s).toString());
        return found;
    };
    QList<std::function<void()>> closed;
    // Stands in for the sheet: it stores the follow-up action instead of closing anything, so the
    // test decides when that action runs. It refers to `closed`, which is declared first and so
    // outlives both controllers.
    const AddSheetController::CloseThen close = [&closed](std::function<void()> then) { closed.append(then); };

    int newFolders = 0;
    AddSheetController notebookScreen(*container, nullptr,
                                      {.notebookId = u"nb"_s, .onNewFolder = [&newFolders] { ++newFolders; }}, close);
    // The last entry depends on the callback the opener passes: onNewFolder gives "newFolder", and
    // onNewNotebook below gives "newNotebook".
    EXPECT_EQ(keys(notebookScreen.topEntries()), (QStringList{u"write"_s, u"record"_s, u"import"_s, u"newFolder"_s}));
    EXPECT_EQ(keys(notebookScreen.importEntries()), (QStringList{u"audio"_s, u"video"_s, u"text"_s, u"folder"_s}));
    EXPECT_EQ(notebookScreen.recordSubtitle(), u"Capture audio, transcribed on-device"_s);
    notebookScreen.activate(u"newFolder"_s);
    ASSERT_EQ(closed.size(), 1) << "the sheet closes first";
    // Activating the entry has just handed the action to `close`; the callback runs when the
    // stored function is called.
    EXPECT_EQ(newFolders, 0);
    closed.back()();
    EXPECT_EQ(newFolders, 1);

    setCloud(true);
    EXPECT_EQ(notebookScreen.recordSubtitle(), u"Capture audio, transcribed on-device"_s) << "read once, at opening";
    AddSheetController library(*container, nullptr, {.onNewNotebook = [] {}}, close);
    EXPECT_EQ(keys(library.topEntries()), (QStringList{u"write"_s, u"record"_s, u"import"_s, u"newNotebook"_s}));
    EXPECT_EQ(library.recordSubtitle(), u"Capture audio, transcribe in the cloud"_s);

    // Back and close requests: the Import page goes back, the first page lets the sheet close.
    library.activate(u"import"_s);
    EXPECT_EQ(library.page(), AddSheetController::importPage);
    // False means the request was used up by going back a page. The second request finds the first
    // page and returns true, which lets the sheet close.
    EXPECT_FALSE(library.requestClose());
    EXPECT_EQ(library.page(), AddSheetController::topPage);
    EXPECT_TRUE(library.requestClose());
    // The one entry is still the "newFolder" action from above.
    EXPECT_EQ(closed.size(), 1) << "paging never closes the sheet";
}

namespace {

/// A screen that opens the add sheet from its dock.
class DockScreen : public QObject
{
    Q_OBJECT

public:
    explicit DockScreen(ProviderContainer &container)
        : m_container(container)
    {
    }
    // Invokable so that the QML stage can call it by name on the `screen` object it is given.
    // Passing onNewNotebook is what puts that entry in the sheet.
    Q_INVOKABLE void openAddSheet() { m_opening = showAddSheet(m_container, this, {.onNewNotebook = [] {}}); }

private:
    ProviderContainer &m_container;
    // Keeps the task of the latest opening; another call replaces it.
    QCoro::Task<void> m_opening;
};

} // namespace

TEST(AddDock, AClickOpensTheSheetAndEscapeGoesBackToTheFirstPageBeforeItCloses)
{
    QmlHarness ui({}, QSize(720, 900));
    DockScreen screen(ui.container());
    ASSERT_TRUE(ui.loadFile(QUrl::fromLocalFile(QStringLiteral(ORVANE_FIXTURES_DIR "/ui/AddDockStage.qml")),
                            {{u"screen"_s, QVariant::fromValue(static_cast<QObject *>(&screen))}}))
        << ui.errors().toStdString();
    // Looks the host up on each call instead of keeping a pointer from before the sheet opened.
    const auto host = [] { return PromptService::current(); };
    ASSERT_TRUE(host());

    ASSERT_TRUE(ui.click(u"addDockButton"_s));
    // Waits for the prompt to be fully shown as well as counted, so that the clicks below land on
    // a sheet that has settled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host()->count() == 1 && host()->allShown(); }, 5000));
    auto *request = qobject_cast<AddSheetRequest *>(host()->top());
    ASSERT_TRUE(request);
    ui.settle();
    ASSERT_TRUE(ui.find(u"addEntry_newNotebook"_s));

    ASSERT_TRUE(ui.click(u"addEntry_import"_s));
    EXPECT_EQ(request->sheet()->page(), AddSheetController::importPage);
    // The first page stops taking clicks once it has faded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.find(u"addSheetTopPage"_s)->isEnabled(); }, 2000));

    ui.keyClick(Qt::Key_Escape);
    EXPECT_EQ(request->sheet()->page(), AddSheetController::topPage);
    EXPECT_EQ(host()->count(), 1) << "Escape on the Import page keeps the sheet open";

    ui.keyClick(Qt::Key_Escape);
    // Closing takes time, so the count is polled until it reaches 0 instead of being read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return host()->count() == 0; }, 5000));
}

TEST(AddSheetShortcut, CtrlNOpensTheSheetOfTheAppsRoot)
{
    QmlHarness ui({}, QSize(720, 900));
    DockScreen screen(ui.container());
    ASSERT_TRUE(ui.loadFile(QUrl::fromLocalFile(QStringLiteral(ORVANE_FIXTURES_DIR "/ui/AddDockStage.qml")),
                            {{u"screen"_s, QVariant::fromValue(static_cast<QObject *>(&screen))}}))
        << ui.errors().toStdString();
    {
        OrvaneAppController root;
        root.start(ui.container(), OrvaneAppDuties{});
        ASSERT_TRUE(DesktopShortcuts::openAddSheet);
        // Calls the hook that the root installed in start(), without sending a key press.
        DesktopShortcuts::openAddSheet();
        ASSERT_TRUE(QTest::qWaitFor([] { return PromptService::current()->count() == 1; }, 5000));
        auto *request = qobject_cast<AddSheetRequest *>(PromptService::current()->top());
        ASSERT_TRUE(request);
        QStringList keys;
        for (const QVariant &entry : request->sheet()->topEntries())
            keys.append(entry.toMap().value(u"key"_s).toString());
        // The root passes neither onNewNotebook nor onNewFolder, so three entries remain.
        EXPECT_EQ(keys, (QStringList{u"write"_s, u"record"_s, u"import"_s})) << "the root offers no notebook or folder";
    }
    EXPECT_FALSE(DesktopShortcuts::openAddSheet) << "the hook goes with the root";
    // The hook and the recording service are reached through static calls, so what this test left
    // in them is reset before other tests run in the same process.
    DesktopShortcuts::resetForTesting();
    RecordingService::resetForTesting();
}

#include "add_sheet_test.moc"
