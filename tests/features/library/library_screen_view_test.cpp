// The library on screen over a real store: the header, the search pill, "All Notes" with its
// count and the notebooks; a tap opens a notebook, a right click its menu at the pointer; during
// a reorder run the rows carry the drag handle instead of the chevron and ignore taps.

#include "features/library/library_model.h"

#include "core/app/preferences_provider.h"
#include "core/data/note_repository_provider.h"
#include "features/capture/capture_providers.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/router.h"

#include "support/fake_capture_controller.h"
#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Loads the library's QML page over a seeded note store and drives it with mouse clicks. Provider
// overrides put a recording router, scripted prompts and a fake capture controller behind the
// page, so a test clicks and then reads what the router and the prompts were asked for. Setup
// fills the store before the page loads and returns only once the second notebook row and the
// right note count are on screen. The tests rely on that, because they look items up by object
// name and use the result straight away.
class LibraryScreenView : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        trips = createNotebook(u"Trips"_s);
        create(u"Ridge"_s, {u"Along the ridge."_s}, trips);
        create(u"Pass"_s, {u"Over the pass."_s}, trips);
        createNotebook(u"Work"_s);

        // The fixture owns the repository, so this pointer gets a deleter that does nothing. It
        // does not keep the repository alive either, which is why everything holding it must be
        // gone before the fixture's own teardown.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        auto capture = std::make_shared<FakeCaptureController>();
        ui = std::make_unique<QmlHarness>(
            std::vector<Override>{
                noteRepositoryProvider.overrideWithValue(borrowed),
                routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
                promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
                captureControllerProvider.overrideWith(
                    [capture] { return std::shared_ptr<CaptureController>(capture); }),
            },
            QSize(480, 800));
        ASSERT_TRUE(ui->loadFile(QUrl(u"qrc:/Orvane/features/library/LibraryScreen.qml"_s)))
            << ui->errors().toStdString();
        // Rows are numbered from zero, so libraryNotebook1 is the second notebook, Work. The count
        // must read 2, for Ridge and Pass; waiting for both keeps a test from seeing a half-filled
        // list.
        ASSERT_TRUE(waitUntil([&] { return ui->find(u"libraryNotebook1"_s) && allNotesCount() == u"2"_s; }));
        ui->settle();
    }
    void TearDown() override
    {
        // The page goes first, while the repository behind its borrowed pointer still exists.
        ui.reset();
        NoteStoreTest::TearDown();
    }

    // Gives an empty string while the row or its count is missing, so the wait in setup can poll
    // it before the page has filled.
    QString allNotesCount() const
    {
        QQuickItem *row = ui->find(u"libraryAllNotes"_s);
        QQuickItem *count = row ? row->findChild<QQuickItem *>(u"libraryRowCount"_s) : nullptr;
        return count ? count->property("text").toString() : QString();
    }
    // Part names such as libraryRowCount repeat in every row, so the search starts at one row
    // instead of the whole page. The row itself must not be null.
    static QQuickItem *part(QQuickItem *row, const QString &name) { return row->findChild<QQuickItem *>(name); }
    // Scene coordinates rounded to whole pixels, so the same point can be clicked and later
    // compared with the menu's position.
    static QPoint centreOf(const QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/"_s);
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::unique_ptr<QmlHarness> ui;
    QString trips;
};

TEST_F(LibraryScreenView, ShowsTheShelfAndOpensANotebookOrItsMenuAtThePointer)
{
    EXPECT_EQ(ui->find(u"libraryTitle"_s)->property("text").toString(), u"Orvane"_s);
    EXPECT_EQ(ui->find(u"libraryTitleStop"_s)->property("text").toString(), u"."_s);
    EXPECT_EQ(ui->find(u"librarySearch"_s)->property("placeholder").toString(), u"Search all notes"_s);
    EXPECT_EQ(ui->find(u"libraryNotebooksHeading"_s)->property("text").toString(), u"NOTEBOOKS"_s);
    EXPECT_FALSE(ui->find(u"librarySettingsPip"_s)->isVisible());
    EXPECT_EQ(ui->find(u"modelDownloadBanner"_s)->height(), 0.0) << "no room while nothing downloads";
    EXPECT_EQ(ui->find(u"syncBanner"_s)->height(), 0.0);

    QQuickItem *first = ui->find(u"libraryNotebook0"_s);
    EXPECT_EQ(part(first, u"libraryRowLabel"_s)->property("text").toString(), u"Trips"_s);
    EXPECT_EQ(part(first, u"libraryRowCount"_s)->property("text").toString(), u"2"_s);
    EXPECT_TRUE(part(first, u"libraryRowChevron"_s)->isVisible());

    // A left click opens the notebook by its id, not by its place in the list.
    ui->click(first);
    EXPECT_EQ(router->calls(), QStringList{u"push /notebook/"_s + trips});

    const QPoint at = centreOf(ui->find(u"libraryNotebook1"_s));
    QTest::mouseClick(ui->window(), Qt::RightButton, Qt::NoModifier, at);
    ASSERT_EQ(prompts->menus().size(), 1);
    ASSERT_TRUE(prompts->menus().at(0).position.has_value());
    EXPECT_EQ(prompts->menus().at(0).position->toPoint(), at);
    EXPECT_EQ(prompts->menus().at(0).items.at(0).label, u"Rename"_s);
}

TEST_F(LibraryScreenView, ReorderRowsCarryTheHandleInsteadOfTheChevronAndIgnoreTaps)
{
    auto *model = ui->find(u"libraryScreen"_s)->findChild<LibraryModel *>();
    ASSERT_NE(model, nullptr);
    // The run is started on the model directly, so no menu appears in the prompts' record and the
    // check for no menus at the end stays exact.
    model->beginNotebookEdit();
    ASSERT_TRUE(waitUntil([&] { return ui->find(u"libraryReorderRow1"_s) != nullptr; }));
    ui->settle();
    EXPECT_TRUE(ui->find(u"libraryEditBar"_s)->isVisible());
    EXPECT_FALSE(ui->find(u"libraryAddDock"_s)->isVisible());

    QQuickItem *row = ui->find(u"libraryReorderRow0"_s);
    // The chevron item still exists in a reorder row and is only hidden, whereas the handle is
    // looked up by a name that ends in the row's index.
    EXPECT_FALSE(part(row, u"libraryRowChevron"_s)->isVisible());
    EXPECT_NE(part(row, u"reorderHandle0"_s), nullptr);
    // Both buttons are tried: in the normal list the left one pushes a route and the right one
    // opens a menu, so both records must stay empty.
    ui->click(row);
    QTest::mouseClick(ui->window(), Qt::RightButton, Qt::NoModifier, centreOf(row));
    EXPECT_TRUE(router->calls().isEmpty());
    EXPECT_TRUE(prompts->menus().isEmpty());
}

} // namespace
} // namespace orvane::test
