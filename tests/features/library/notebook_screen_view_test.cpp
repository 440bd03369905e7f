// The notebook screen on screen over a real store: a note card dragged onto a folder row lights
// the row up while it hovers and moves the note there when released; released elsewhere it
// changes nothing.

#include "core/app/preferences_provider.h"
#include "core/data/note_repository_provider.h"
#include "features/capture/capture_providers.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/router.h"

#include "support/fake_capture_controller.h"
#include "support/note_store_fixture.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Drives the loaded QML screen with synthetic mouse events, then checks both what the items show
// and what the store holds. SetUp writes a notebook with one folder and two notes, overrides the
// providers the screen reads and only then loads it. Tests look items up by object name, and
// dragTo leaves the button down so that the hover state can be checked before the test releases
// it. The repository is lent to the screen, not owned by it, so TearDown destroys the harness
// before the store.
class NotebookScreenView : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        trips = createNotebook(u"Trips"_s);
        alps = createFolder(trips, u"Alps"_s);
        ridge = create(u"Ridge"_s, {u"Along the ridge."_s}, trips);
        create(u"Pass"_s, {u"Over the pass."_s}, trips);

        // The empty deleter lends the fixture's repository: when the last copy goes nothing is
        // deleted, so the store has to outlive every holder.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        auto capture = std::make_shared<FakeCaptureController>();
        ui = std::make_unique<QmlHarness>(
            std::vector<Override>{
                noteRepositoryProvider.overrideWithValue(borrowed),
                preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
                routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
                captureControllerProvider.overrideWith(
                    [capture] { return std::shared_ptr<CaptureController>(capture); }),
            },
            QSize(480, 800));
        ASSERT_TRUE(ui->loadFile(QUrl(u"qrc:/Orvane/features/library/NotebookScreen.qml"_s),
                                 {{u"notebookId"_s, trips}}))
            << ui->errors().toStdString();
        // There are only two notes, so noteRow2 can exist only if the numbering counts on past the
        // folder; both names together mean that the lists have arrived.
        ASSERT_TRUE(waitUntil([&] { return ui->find(u"folderRow0"_s) && ui->find(u"noteRow2"_s); }));
        ui->settle();
    }
    void TearDown() override
    {
        ui.reset();
        NoteStoreTest::TearDown();
    }

    /// The note card showing `title`, or null.
    QQuickItem *rowShowing(const QString &title)
    {
        // Matching by title keeps the tests independent of the order of the notes; a number that
        // belongs to no note card is skipped.
        for (int i = 0; i < 3; ++i) {
            QQuickItem *row = ui->find(u"noteRow"_s + QString::number(i));
            if (row && row->property("title").toString() == title)
                return row;
        }
        return nullptr;
    }
    static QPoint centreOf(const QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    /// Presses at `from` and moves to `to` in small steps, holding the button.
    void dragTo(QPoint from, QPoint to)
    {
        QTest::mousePress(ui->window(), Qt::LeftButton, Qt::NoModifier, from);
        const int steps = 16;
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing makes the last step land exactly on `to`. A 200 pixel
            // drag goes to 13, 25, 38 and so on up to 200, so the item sees movement along the way
            // and not one jump.
            QTest::mouseMove(ui->window(), from + (to - from) * i / steps);
            QTest::qWait(10);
        }
    }
    std::optional<QString> folderOf(const QString &noteId)
    {
        // Nullopt stands both for a note that is not found and for one that lies directly in the
        // notebook.
        const std::optional<Note> found = syncWait(repo().getNote(noteId));
        return found ? found->folderId : std::nullopt;
    }

    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/notebook/x"_s);
    std::unique_ptr<QmlHarness> ui;
    QString trips, alps, ridge;
};

TEST_F(NotebookScreenView, NoteDroppedOnAFolderRowMovesThere)
{
    QQuickItem *card = rowShowing(u"Ridge"_s);
    ASSERT_NE(card, nullptr);
    QQuickItem *folder = ui->find(u"folderRow0"_s);
    // Has to exist before the drop, or the toast could come and go unrecorded.
    ToastRecorder toasts;

    const QPoint to = centreOf(folder);
    dragTo(centreOf(card), to);
    EXPECT_TRUE(ui->find(u"noteDragProxy"_s)->isVisible());
    EXPECT_TRUE(folder->property("dropHighlight").toBool()) << "the row shows it would take the note";
    EXPECT_LT(card->opacity(), 0.5) << "the card stays behind, faded";
    QTest::mouseRelease(ui->window(), Qt::LeftButton, Qt::NoModifier, to);

    ASSERT_TRUE(waitUntil([&] { return folderOf(ridge) == alps; }));
    ASSERT_TRUE(waitUntil([&] { return !toasts.messages().isEmpty(); }));
    EXPECT_EQ(toasts.last().message, u"Moved to Alps"_s);
    ui->settle();
    EXPECT_FALSE(ui->find(u"noteDragProxy"_s)->isVisible());
    // The row is looked up afresh on each try, because the list may rebuild its items after the
    // move and leave `folder` dangling.
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *row = ui->find(u"folderRow0"_s);
        return row && row->property("count").toString() == u"1"_s;
    }));
}

TEST_F(NotebookScreenView, NoteReleasedAwayFromTheFoldersStaysWhereItWas)
{
    QQuickItem *card = rowShowing(u"Ridge"_s);
    ASSERT_NE(card, nullptr);
    ToastRecorder toasts;
    const QPoint from = centreOf(card);
    const QPoint to(from.x(), from.y() + 200);
    dragTo(from, to);
    QTest::mouseRelease(ui->window(), Qt::LeftButton, Qt::NoModifier, to);
    ui->settle();
    // Something that must not happen cannot be waited for, so a late move or toast gets 100 ms to
    // show itself.
    QTest::qWait(100);
    EXPECT_FALSE(folderOf(ridge).has_value());
    EXPECT_TRUE(toasts.messages().isEmpty());
    EXPECT_FALSE(ui->find(u"folderRow0"_s)->property("dropHighlight").toBool());
}

} // namespace
} // namespace orvane::test
