// The editor's page ("/compose", "/note/:id/edit") in the app: the routes open it, and a page that
// created its note with the keyboard opens that note when it is left.

#include "features/notes/editor/editor_controller.h"

#include "app/boot_splash_controller.h"
#include "core/app/preferences_provider.h"
#include "core/data/note_repository_provider.h"
#include "main/app_startup_environment.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_state.h"

#include "support/note_store_fixture.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/test_clock.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Runs the editor page in a QmlHarness over the fixture's real store, with in-memory preferences
// and a router that records its calls. The tests open the page by route or straight from its QML
// file, then wait on the EditorController in the item tree, because loading and saving finish
// later than the call that starts them.
class NoteEditPage : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        notebookId = createNotebook(u"Field notes"_s);
        // The deleter does nothing because the base fixture owns the repository; a normal shared
        // pointer would free it a second time.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        ui = std::make_unique<QmlHarness>(
            std::vector<Override>{
                noteRepositoryProvider.overrideWithValue(borrowed),
                preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
                routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
            },
            QSize(900, 700));
    }
    void TearDown() override
    {
        // The harness goes before the base teardown: its providers point at the repository, and
        // the borrowed pointer does not keep that alive.
        ui.reset();
        NoteStoreTest::TearDown();
    }

    /// The app on `location`, once the splash has lifted.
    bool openRoute(const QString &location)
    {
        if (!ui->loadRoute(location)) {
            ADD_FAILURE() << ui->errors().toStdString();
            return false;
        }
        // One step covers the splash's maximum time and its fade together, so the page is
        // uncovered before a test looks at it.
        clock.advance(BootSplashController::kMaximum + BootSplashController::kFade);
        ui->settle();
        return true;
    }

    // Searches again on each call, since a route change can replace the page. The result is null
    // while there is no editor, so waits test it first.
    EditorController *editor() const { return ui->root()->findChild<EditorController *>(); }

    TestClock clock;
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::unique_ptr<QmlHarness> ui;
    QString notebookId;
};

TEST_F(NoteEditPage, ComposeAndEditRoutesOpenTheEditor)
{
    const QString id = create(u"Shore walk"_s, {u"The reeds came back."_s}, notebookId);
    ASSERT_TRUE(openRoute(u"/note/"_s + id + u"/edit"_s));
    ASSERT_NE(ui->find(u"noteEditScreen"_s), nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor() && !editor()->loading(); }));
    ui->settle();
    EXPECT_EQ(ui->find(u"editorTitle"_s)->property("text").toString(), u"Shore walk"_s);
    EXPECT_EQ(ui->find(u"editorBody"_s)->property("text").toString(), u"The reeds came back."_s);
    EXPECT_TRUE(ui->find(u"editorBack"_s)->isVisible());
    EXPECT_EQ(ui->container().read(openEditorsProvider), 1);

    router->go(u"/compose"_s);
    ui->settle();
    // The edit page may still be there for a moment. No note id together with an empty title tells
    // the compose page from the one showing "Shore walk".
    ASSERT_TRUE(waitUntil([&] {
        EditorController *page = editor();
        return page && !page->currentNoteId() && page->titleText().isEmpty();
    }));
    EXPECT_TRUE(ui->find(u"editorBody"_s)->property("text").toString().isEmpty());
}

TEST_F(NoteEditPage, AKeyboardSavedNewNoteOpensItsPageWhenLeft)
{
    // Loading the screen without a route leaves the router's log to what the page itself asks for.
    ASSERT_TRUE(ui->loadFile(QUrl(u"qrc:/Orvane/features/notes/editor/NoteEditScreen.qml"_s),
                             {{u"notebookId"_s, notebookId}}))
        << ui->errors().toStdString();
    ui->settle();
    ui->find(u"editorTitle"_s)->forceActiveFocus();
    ui->typeText(u"Harbour"_s);
    ui->keyClick(Qt::Key_S, Qt::ControlModifier);
    // Waits for the end of the save as well as for the id, so the reads below see the finished
    // note.
    ASSERT_TRUE(waitUntil([&] { return editor()->currentNoteId() && !editor()->saving(); }));
    const QString id = *editor()->currentNoteId();
    EXPECT_EQ(syncWait(repo().getNote(id))->title, u"Harbour"_s);
    EXPECT_EQ(syncWait(repo().getNote(id))->notebookId, notebookId);
    // Saving alone must not navigate; the note opens only when the page is left.
    EXPECT_TRUE(router->calls().isEmpty());

    ASSERT_TRUE(ui->click(u"editorBack"_s));
    ASSERT_TRUE(waitUntil([&] { return !router->calls().isEmpty(); }));
    // A replace rather than a push, so the finished editor does not stay beneath the note's page.
    EXPECT_EQ(router->calls(), QStringList{u"replace /note/"_s + id});
}

} // namespace
} // namespace orvane::test
