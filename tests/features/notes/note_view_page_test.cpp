// The note page ("/note/:id") and the small controls of its transcript panel on screen: what the
// page shows, its back button and arrow keys, the print shortcut it holds, the copy button's
// "Copied" time and the "Re-transcribe" button.

#include "app/desktop_shortcuts.h"
#include "core/app/preferences_provider.h"
#include "core/data/note_repository_provider.h"
#include "core/print/print_note.h"
#include "features/capture/capture_providers.h"
#include "features/notes/reading_pane_model.h"
#include "platform/audio/recorder_provider.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_state.h"

#include "support/fake_recorder.h"
#include "support/note_store_fixture.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/test_clock.h"
#include "support/ui/toast_recorder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

const QUrl kPage(u"qrc:/Orvane/features/notes/NoteViewScreen.qml"_s);

class NoteViewPage : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // The print target is static and outlives a fixture, so it is reset before and after each
        // test; otherwise one test's pane could answer the next test's Ctrl+P.
        DesktopShortcuts::resetForTesting();
        notebookId = createNotebook(u"Field notes"_s);
        NewNote note;
        note.title = u"A morning on the north shore"_s;
        note.blocks = paragraphs({u"The walk along the north shore took most of the morning."_s});
        note.notebookId = notebookId;
        note.style = NoteStyle::prose;
        // The format switch is shown only for a note that has a transcript, so the first test
        // depends on this field.
        note.rawTranscript = u"so the walk went along the shore"_s;
        note.summary = QStringList{u"A six-kilometre walk."_s};
        noteId = syncWait(repo().createNote(note));

        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        ui = std::make_unique<QmlHarness>(
            std::vector<Override>{
                noteRepositoryProvider.overrideWithValue(borrowed),
                preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
                routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
                recorderFactoryProvider.overrideWithValue(
                    RecorderFactory([]() -> std::shared_ptr<Recorder> { return std::make_shared<FakeRecorder>(); })),
                printNoteProvider.overrideWithValue(
                    PrintNote([this](ProviderContainer &, QString id, QObject *) -> QCoro::Task<void> {
                        // Notes the id and finishes at once, so a test reads the order of print
                        // requests from the list.
                        printed.append(id);
                        co_return;
                    })),
            },
            QSize(800, 1000));
    }
    void TearDown() override
    {
        // The page goes first, then the shortcuts' static state that it may have published to, and
        // last the store it reads from.
        ui.reset();
        DesktopShortcuts::resetForTesting();
        NoteStoreTest::TearDown();
    }

    /// Loads the page of `id` and waits until its note has loaded (or is known to be missing).
    bool openPage(const QString &id)
    {
        if (!ui->loadFile(kPage, {{u"noteId"_s, id}})) {
            ADD_FAILURE() << ui->errors().toStdString();
            return false;
        }
        const bool loaded = waitUntil([this] {
            // The model is looked up inside the wait because it may not exist yet. Any status but
            // "loading" ends the wait, so a missing note does not run into the timeout.
            auto *model = ui->root()->findChild<ReadingPaneModel *>();
            return model && model->status() != u"loading"_s;
        });
        ui->settle();
        return loaded;
    }

    /// Presses Ctrl+P as the shortcuts would: the print target published last.
    void pressPrint()
    {
        // Lets the panes finish publishing or withdrawing their targets before one is read; the
        // events processed after the call let the started print get on.
        ui->settle();
        QCoreApplication::processEvents();
        // Without a target the press does nothing, and `printed` keeps its size.
        if (const DesktopShortcuts::PrintCallback target = DesktopShortcuts::printTarget())
            (*target)();
        QCoreApplication::processEvents();
    }

    QString text(const QString &objectName) const
    {
        // An absent item gives a marker text instead of a null access, so a failed comparison
        // shows what was wrong.
        QQuickItem *item = ui->find(objectName);
        return item ? item->property("text").toString() : u"<missing>"_s;
    }

    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::unique_ptr<QmlHarness> ui;
    QString notebookId;
    QString noteId;
    QStringList printed;
};

TEST_F(NoteViewPage, ShowsTheNoteUnderItsPlaceWithTheSummaryAndTheFormatSwitch)
{
    ASSERT_TRUE(openPage(noteId));
    EXPECT_EQ(text(u"readingPaneTitle"_s), u"A morning on the north shore"_s);
    // The breadcrumb can arrive after the note itself, so it is waited for, while the title is
    // checked directly.
    EXPECT_TRUE(waitUntil([this] { return text(u"readingPaneBreadcrumb"_s) == u"FIELD NOTES"_s; }));
    EXPECT_FALSE(text(u"readingPaneDate"_s).isEmpty());
    ASSERT_NE(ui->find(u"readingPaneFormat"_s), nullptr);
    EXPECT_TRUE(ui->find(u"readingPaneFormat"_s)->isVisible());
    // Index 1 is prose, the style the note was stored with; outline is index 0.
    EXPECT_EQ(ui->find(u"readingPaneStyleSwitch"_s)->property("selected").toInt(), 1);
    EXPECT_EQ(text(u"summaryLine0"_s), u"A six-kilometre walk."_s);
    EXPECT_TRUE(ui->find(u"readingPaneBack"_s)->isVisible());
    ASSERT_NE(ui->find(u"grainOverlay"_s), nullptr);
    EXPECT_DOUBLE_EQ(ui->find(u"grainOverlay"_s)->opacity(), 0.035);
}

TEST_F(NoteViewPage, AMissingNoteSaysSoAndBackPops)
{
    // The note still has a valid id but lies in the trash, which the page treats like a note that
    // does not exist.
    syncWait(repo().trashNote(noteId));
    ASSERT_TRUE(openPage(noteId));
    EXPECT_EQ(text(u"emptyViewText"_s), u"Note not found."_s);
    EXPECT_FALSE(ui->find(u"readingPaneEdit"_s)->isVisible());
    // The back button has to work without a loaded note too, or the user would be stuck on this
    // page.
    ASSERT_TRUE(ui->click(u"readingPaneBack"_s));
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
}

TEST_F(NoteViewPage, ArrowKeysReplaceTheRouteAndEditPushesTheEditor)
{
    const QString next = create(u"Next"_s, {u"More."_s}, notebookId);
    // The order is set before the page opens: the shown note is first and `next` is second, so
    // only a step to the right has somewhere to go.
    ui->container().notifier(noteNavOrderProvider).setState({noteId, next});
    ASSERT_TRUE(openPage(noteId));
    // Ctrl+Right would lead to `next` if the modifier were ignored, and Left has no note before
    // index 0. Neither may reach the router.
    ui->keyClick(Qt::Key_Right, Qt::ControlModifier);
    ui->keyClick(Qt::Key_Left);
    EXPECT_TRUE(router->calls().isEmpty()) << "a chord and the first note's left end do nothing";
    ui->keyClick(Qt::Key_Right);
    EXPECT_EQ(router->calls(), QStringList{u"replace /note/"_s + next});

    // Drops the replace from the arrow key, so the next check sees only what Edit does.
    router->clear();
    ASSERT_TRUE(ui->click(u"readingPaneEdit"_s));
    EXPECT_EQ(router->calls(), QStringList{u"push /note/"_s + noteId + u"/edit"_s});
}

TEST_F(NoteViewPage, CtrlPPrintsTheNewestPaneOnlyWhileItsPageIsOnTop)
{
    ASSERT_TRUE(openPage(noteId));
    pressPrint();
    EXPECT_EQ(printed, QStringList{noteId});

    // A newer pane answers while it lives; then this page's again.
    const QString other = create(u"Other"_s, {u"Text."_s}, notebookId);
    // This pane has no page on screen. Starting it on the same container makes its print target
    // the latest one, which hides the page's target until the model is destroyed.
    auto newer = std::make_unique<ReadingPaneModel>();
    newer->setNoteId(other);
    newer->start(ui->container());
    pressPrint();
    newer.reset();
    pressPrint();
    // The three presses in order: the page alone, the newer pane, and the page again after the
    // newer pane is gone.
    EXPECT_EQ(printed, (QStringList{noteId, other, noteId}));

    // A page pushed over this one covers it.
    router->push(u"/settings/hub"_s);
    pressPrint();
    // The press over the settings page adds nothing, so the size stays 3; after the pop the page
    // answers again and it becomes 4.
    EXPECT_EQ(printed.size(), 3);
    router->pop();
    pressPrint();
    EXPECT_EQ(printed.size(), 4);

    // The note being captured only says so.
    ToastRecorder toasts;
    // Setting the state by hand marks the note as being created without running a capture.
    CaptureState creating;
    creating.activeNoteId = noteId;
    ui->container().notifier(captureControllerProvider).setState(creating);
    pressPrint();
    // The pane still answers the press, but with a message, so the size stays at 4.
    EXPECT_EQ(printed.size(), 4);
    EXPECT_EQ(toasts.messages(), QStringList{u"This note is still being created."_s});
}

TEST_F(NoteViewPage, TheCopyButtonShowsCopiedUntil1600msAfterTheLastTap)
{
    TestClock clock;
    ASSERT_TRUE(ui->loadFile(QUrl(u"qrc:/Orvane/features/notes/CopyIconButton.qml"_s),
                             {{u"copyText"_s, u"the transcript"_s}}))
        << ui->errors().toStdString();
    const auto label = [this] { return text(u"copyIconButtonLabel"_s); };
    EXPECT_EQ(label(), u"Copy"_s);
    ui->click(ui->find(u"copyIconButton"_s));
    EXPECT_EQ(label(), u"Copied"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"the transcript"_s);

    // Counted from the first tap, the second comes at 1000 ms. A timer that was not restarted
    // would end at 1600 ms; the restarted one still shows "Copied" at 2599 ms and "Copy" at 2600
    // ms.
    clock.advance(std::chrono::milliseconds(1000));
    ui->click(ui->find(u"copyIconButton"_s));
    clock.advance(std::chrono::milliseconds(1599));
    EXPECT_EQ(label(), u"Copied"_s) << "the second tap restarted the time";
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(label(), u"Copy"_s);
}

TEST_F(NoteViewPage, ReTranscribeShowsOnlyWithALocalRecording)
{
    const QUrl actions(u"qrc:/Orvane/features/notes/TranscriptFlyoutActions.qml"_s);
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "with a local recording" : "without");
        // A fresh harness for each case, without overrides: the two properties are all the row is
        // given. The copy button is checked in both cases, since only the other one depends on the
        // recording.
        QmlHarness flyout({}, QSize(400, 100));
        ASSERT_TRUE(flyout.loadFile(actions, {{u"transcript"_s, u"text"_s}, {u"canRetranscribe"_s, local}}))
            << flyout.errors().toStdString();
        QQuickItem *button = flyout.find(u"retranscribeButton"_s);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isVisible(), local);
        ASSERT_NE(flyout.find(u"copyIconButton"_s), nullptr);
        EXPECT_TRUE(flyout.find(u"copyIconButton"_s)->isVisible());
    }
}

} // namespace
} // namespace orvane::test
