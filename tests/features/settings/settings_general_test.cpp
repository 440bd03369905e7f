// The general settings page over a real store and preference store: the start-up texts for each
// shelf and chosen notebook (also one deleted since), the notebook picker and when it stays shut,
// the theme rows, and the text-size slider dragged to either end on screen.

#include "features/settings/settings_general_model.h"

#include "core/app/launch_preferences_controller.h"
#include "core/app/preferences_provider.h"
#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "core/data/note_repository_provider.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"

#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

using Panes = QList<SettingsPane>;

// The subtitle names the notebook only while the specific-notebook shelf is chosen, whereas the
// choice title depends on the name alone. With allNotebooks and "Work", the subtitle is the
// general "Always open one notebook." but the title is still "Notebook: Work".
TEST(SettingsGeneral, StartupTextsForEachShelfAndNotebook)
{
    const struct {
        LaunchShelf shelf;
        std::optional<QString> name;
        QString subtitle;
        QString choiceTitle;
    } cases[] = {
        {LaunchShelf::specificNotebook, u"Work"_s, u"Opens \u201CWork\u201D."_s, u"Notebook: Work"_s},
        {LaunchShelf::specificNotebook, std::nullopt, u"Click \u201CChoose notebook\u201D below."_s,
         u"Choose notebook"_s},
        {LaunchShelf::allNotebooks, u"Work"_s, u"Always open one notebook."_s, u"Notebook: Work"_s},
        {LaunchShelf::lastUsed, std::nullopt, u"Always open one notebook."_s, u"Choose notebook"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SettingsGeneralModel::specificSubtitleFor(c.shelf, c.name), c.subtitle);
        EXPECT_EQ(SettingsGeneralModel::notebookChoiceTitleFor(c.name), c.choiceTitle);
    }
}

// The scale is multiplied by 100 and rounded, with halves going up: 0.875 gives 87.5 and shows
// "88%", while 1.104 gives 110.4 and shows "110%". Rounding also absorbs small floating-point
// errors, so 0.8499999999 shows "85%" where cutting off would show "84%".
TEST(SettingsGeneral, PercentIsTheScaleRoundedToAWholeNumber)
{
    const struct {
        double scale;
        QString text;
    } cases[] = {
        {0.85, u"85%"_s}, {1.0, u"100%"_s}, {1.4, u"140%"_s},  {0.875, u"88%"_s},
        {1.125, u"113%"_s}, {1.104, u"110%"_s}, {1.4000000000000001, u"140%"_s}, {0.8499999999, u"85%"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsGeneralModel::percentText(c.scale), c.text) << c.scale;
}

// Runs the page model on a container that combines the note store of the base fixture with
// in-memory preferences, fake prompts and a recording router. Notebooks and preferences that
// should count as already stored must be written before open().
class SettingsGeneralModelTest : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // The base fixture owns the repository, so this shared pointer gets a deleter that does
        // nothing. With the default one, the container would delete an object it doesn't own.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
        });
        container->notifier(windowWidthProvider).setState(1000);
    }
    void TearDown() override
    {
        // The model and the container must go before the base tears down, because the container
        // holds a borrowed pointer to the repository.
        model.reset();
        container.reset();
        NoteStoreTest::TearDown();
    }
    /// A started model once the notebooks and the stored launch choice are in.
    SettingsGeneralModel &open()
    {
        model = std::make_unique<SettingsGeneralModel>();
        model->start(*container);
        // Awaited only so that the stored launch choice has been read; the target it resolves to
        // is not needed here.
        static_cast<void>(syncWait(container->notifier(launchPreferencesProvider).resolveLaunchTarget()));
        EXPECT_TRUE(waitUntil([&] { return !container->read(notebooksProvider).isLoading(); }));
        return *model;
    }
    /// The menu entries' labels of the `index`th menu.
    QStringList menuLabels(qsizetype index) const
    {
        QStringList labels;
        for (const SheetMenuItem &item : prompts->menus().at(index).items)
            labels.append(item.label);
        return labels;
    }

    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/settings"_s);
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<SettingsGeneralModel> model;
};

// The page looks up the chosen notebook's name among the current notebooks. Once the notebook is
// trashed there is no name to show, but the stored id remains, and the texts and the row's
// behaviour differ because of that.
TEST_F(SettingsGeneralModelTest, AChosenNotebookDeletedSinceAsksToChooseAgain)
{
    const QString work = createNotebook(u"Work"_s);
    preferences->setString(u"launch_shelf"_s, u"specificNotebook"_s);
    preferences->setString(u"launch_specific_notebook"_s, work);
    SettingsGeneralModel &page = open();
    EXPECT_EQ(page.shelf(), u"specificNotebook"_s);
    EXPECT_TRUE(page.showNotebookChoice());
    EXPECT_EQ(page.specificSubtitle(), u"Opens \u201CWork\u201D."_s);
    EXPECT_EQ(page.notebookChoiceTitle(), u"Notebook: Work"_s);

    // Created after the first checks, so it records only signals caused by the deletion.
    QSignalSpy changed(&page, &SettingsGeneralModel::launchChanged);
    syncWait(repo().trashNotebook(work));
    // The notebook was trashed directly in the repository, so the providers have to be told to
    // read again before the page can notice.
    refreshNotesContainer(*container);
    ASSERT_TRUE(waitUntil([&] { return page.notebookChoiceTitle() == u"Choose notebook"_s; }));
    EXPECT_EQ(page.specificSubtitle(), u"Click \u201CChoose notebook\u201D below."_s);
    // At least one signal is required; the refresh may cause more than one.
    EXPECT_GE(changed.size(), 1);

    // The stale id is still chosen, so tapping the row only keeps the shelf.
    syncWait(page.runChooseSpecificNotebook(nullptr, false));
    EXPECT_TRUE(prompts->menus().isEmpty());
    // The id survives although the title asks to choose again. This is also why no menu opened
    // above: the row checks for a stored choice, not for an existing notebook.
    EXPECT_EQ(preferences->getString(u"launch_specific_notebook"_s), work);
}

// Follows one page through three situations: no choice yet, where the row must ask; a stored
// choice, where it only switches the shelf; and the separate notebook row, which asks even when a
// choice exists.
TEST_F(SettingsGeneralModelTest, SpecificNotebookOpensThePickerOnlyWithoutAChoice)
{
    const QString work = createNotebook(u"Work"_s);
    const QString home = createNotebook(u"Home"_s);
    SettingsGeneralModel &page = open();
    EXPECT_FALSE(page.showNotebookChoice());
    EXPECT_EQ(page.specificSubtitle(), u"Always open one notebook."_s);

    prompts->chooseMenuItem(u"Home"_s);
    syncWait(page.runChooseSpecificNotebook(nullptr, false));
    ASSERT_EQ(prompts->menus().size(), 1);
    QStringList expected;
    // Kept in a local variable so that the list stays alive while the loop below runs over it.
    // Taking the expected names from the provider avoids fixing a sort order in this test.
    const AsyncValue<QList<Notebook>> listed = container->read(notebooksProvider);
    for (const Notebook &notebook : listed.value())
        expected.append(notebook.name);
    EXPECT_EQ(menuLabels(0), expected) << "the notebooks in the list's order";
    for (const SheetMenuItem &item : prompts->menus().at(0).items) {
        EXPECT_EQ(item.icon, u"book"_s);
        // Nothing has been chosen before this menu, so no entry may carry a mark.
        EXPECT_FALSE(item.selected);
        EXPECT_FALSE(item.destructive);
    }
    ASSERT_TRUE(waitUntil([&] { return page.notebookChoiceTitle() == u"Notebook: Home"_s; }));
    EXPECT_EQ(page.specificSubtitle(), u"Opens \u201CHome\u201D."_s);
    // What gets stored is the notebook's id, not the name that was picked in the menu.
    ASSERT_TRUE(waitUntil([&] { return preferences->getString(u"launch_specific_notebook"_s) == home; }));
    EXPECT_EQ(preferences->getString(u"launch_shelf"_s), u"specificNotebook"_s);

    // Back to another shelf and again to the specific notebook: switched without a question.
    page.setShelf(u"lastUsed"_s);
    EXPECT_EQ(page.shelf(), u"lastUsed"_s);
    syncWait(page.runChooseSpecificNotebook(nullptr, false));
    // Still the one menu from before: leaving the shelf did not discard the chosen notebook, so
    // coming back needs no question.
    EXPECT_EQ(prompts->menus().size(), 1);
    EXPECT_EQ(page.shelf(), u"specificNotebook"_s);

    // The notebook row picks another; closing the menu without a choice keeps it.
    syncWait(page.runNotebookPicker(nullptr, false));
    // No menu answer was prepared for this call, so the menu opens and closes without a choice.
    EXPECT_EQ(prompts->menus().size(), 2);
    EXPECT_EQ(page.notebookChoiceTitle(), u"Notebook: Home"_s);
    // Only the existence of this notebook matters, as a second entry in the menu; its id is never
    // compared.
    static_cast<void>(work);
}

// Two separate reasons for no menu: there is nothing to pick from, or the row that the menu
// belongs to is destroyed while the notebooks load.
TEST_F(SettingsGeneralModelTest, WithoutNotebooksOrWithItsRowGoneThePickerStaysShut)
{
    SettingsGeneralModel &page = open();
    syncWait(page.runChooseSpecificNotebook(nullptr, false));
    EXPECT_TRUE(prompts->menus().isEmpty());
    // The shelf changes even though no notebook could be offered, which leaves the page asking for
    // one.
    EXPECT_EQ(page.shelf(), u"specificNotebook"_s);
    EXPECT_EQ(page.notebookChoiceTitle(), u"Choose notebook"_s);

    // A notebook has to exist for the second half, otherwise the empty list alone would explain
    // the missing menu.
    createNotebook(u"Work"_s);
    refreshNotesContainer(*container);
    auto row = std::make_unique<QQuickItem>();
    // A QPointer turns null when its item is destroyed, which is how the waiting picker can tell
    // that the row has gone.
    QPointer<QQuickItem> anchor(row.get());
    // Started but not awaited yet, so that the row can be destroyed in between. The calls that
    // pass nullptr with false do open a menu; with true, a missing anchor stops it.
    auto picking = page.runNotebookPicker(anchor, true);
    row.reset();
    syncWait(std::move(picking));
    EXPECT_TRUE(prompts->menus().isEmpty()) << "the row left the screen while the list loaded";
}

// Each setter is visible on the page and in its provider at once, while the write to the
// preferences is waited for. Input outside the accepted values is handled in two ways: an unknown
// theme name is ignored, and a scale that is too large is limited.
TEST_F(SettingsGeneralModelTest, ThemeAndTextSizeApplyAtOnceAndAreStored)
{
    SettingsGeneralModel &page = open();
    EXPECT_EQ(page.themeMode(), u"dark"_s);
    page.setThemeMode(u"light"_s);
    EXPECT_EQ(page.themeMode(), u"light"_s);
    EXPECT_EQ(container->read(themeModeProvider), ThemeMode::light);
    ASSERT_TRUE(waitUntil([&] { return preferences->getString(u"theme_mode"_s) == u"light"_s; }));
    page.setThemeMode(u"sepia"_s);
    EXPECT_EQ(page.themeMode(), u"light"_s) << "no such mode";

    // This literal is the next double above 1.15, so the exact comparison with the stored value
    // below holds only if the scale is rounded before it is written.
    page.setTextScale(1.1500000000000001);
    EXPECT_EQ(page.textScalePercent(), u"115%"_s);
    ASSERT_TRUE(waitUntil([&] { return preferences->getDouble(u"text_scale"_s) == 1.15; }));
    // The upper bound is 1.4, so 2.0 is brought down to it and not rejected.
    page.setTextScale(2.0);
    EXPECT_EQ(container->read(textScaleProvider), 1.4);
    EXPECT_EQ(page.textScalePercent(), u"140%"_s);
}

TEST_F(SettingsGeneralModelTest, TrashOpensAboveTheGeneralPane)
{
    SettingsGeneralModel &page = open();
    container->notifier(settingsPaneProvider).open(SettingsPane::general);
    page.openTrash();
    ASSERT_TRUE(waitUntil([&] {
        return container->read(settingsPaneProvider) == Panes{SettingsPane::general, SettingsPane::trash};
    }));
    container->notifier(windowWidthProvider).setState(700);
    page.openTrash();
    // Only the call at width 700 reaches the router; the earlier one at 1000 put the trash pane on
    // top of the general pane.
    EXPECT_EQ(router->calls(), QStringList{u"push /settings/trash"_s});
}

// The page on screen, as a route over an empty in-memory preference store.
class SettingsGeneralScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui = std::make_unique<QmlHarness>(
            std::vector<Override>{preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
                                  routerProvider.overrideWithValue(std::shared_ptr<Router>(router))},
            QSize(720, 900));
        // A fatal failure in SetUp keeps the test body from running, so tests can rely on a loaded
        // page.
        ASSERT_TRUE(ui->loadFile(QUrl(u"qrc:/Orvane/features/settings/SettingsGeneralScreen.qml"_s),
                                 {{u"inPane"_s, false}}))
            << ui->errors().toStdString();
        ui->settle();
    }
    // Looks for the name within one owner only, because child names such as
    // "settingsRowSelectedMark" occur in several rows. Returns null when either the owner or the
    // child isn't found.
    QQuickItem *inside(const QString &owner, const QString &name) const
    {
        QQuickItem *item = ui->find(owner);
        return item ? item->findChild<QQuickItem *>(name) : nullptr;
    }
    /// Drags the text-size slider's handle past the end of its track on the `right` or left.
    void dragSliderTo(bool right)
    {
        QQuickItem *slider = inside(u"textSizeTile"_s, u"settingsSlider"_s);
        ASSERT_NE(slider, nullptr);
        QQuickItem *handle = slider->property("handle").value<QQuickItem *>();
        // Taken from the handle's current centre in scene coordinates, so a second drag starts
        // wherever the first one left the handle.
        const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        // Aims 40 past the end of the slider on either side, which makes the result depend on the
        // bound and not on hitting an exact pixel.
        const qreal endX = right ? slider->width() + 40 : -40;
        const QPoint to = slider->mapToScene(QPointF(endX, slider->height() / 2)).toPoint();
        QTest::mousePress(ui->window(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 12; ++i) {
            // Multiplying before dividing makes step 12 land exactly on the target; step 3 is a
            // quarter of the way there.
            QTest::mouseMove(ui->window(), from + (to - from) * i / 12);
            // Lets the event loop run between moves, so the slider sees a gradual drag and not one
            // jump.
            QTest::qWait(10);
        }
        QTest::mouseRelease(ui->window(), Qt::LeftButton, Qt::NoModifier, to);
        ui->settle();
    }
    QString percentShown() const
    {
        return inside(u"textSizeTile"_s, u"settingsSliderValue"_s)->property("text").toString();
    }

    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/settings/general"_s);
    std::unique_ptr<QmlHarness> ui;
};

// Starts from an empty preference store, hence 100% at first. Dragging beyond either end must
// show, apply and store the bound itself, exactly 1.4 or 0.85, with nothing left over from the
// pointer's distance.
TEST_F(SettingsGeneralScreen, TheTextSizeSliderAtEitherEndShowsAndStoresItsBound)
{
    EXPECT_EQ(percentShown(), u"100%"_s);
    dragSliderTo(/*right=*/true);
    EXPECT_EQ(percentShown(), u"140%"_s);
    ASSERT_TRUE(waitUntil([&] { return preferences->getDouble(u"text_scale"_s) == 1.4; }));
    EXPECT_EQ(ui->container().read(textScaleProvider), 1.4);

    dragSliderTo(/*right=*/false);
    EXPECT_EQ(percentShown(), u"85%"_s);
    ASSERT_TRUE(waitUntil([&] { return preferences->getDouble(u"text_scale"_s) == 0.85; }));
}

TEST_F(SettingsGeneralScreen, ThemeRowsMarkExactlyOne)
{
    // Collects the names of all rows with a visible mark, so that no mark and two marks both fail
    // the comparisons below.
    const auto marked = [&] {
        QStringList names;
        for (const QString &row : {u"themeSystem"_s, u"themeLight"_s, u"themeDark"_s}) {
            if (inside(row, u"settingsRowSelectedMark"_s)->isVisible())
                names.append(row);
        }
        return names;
    };
    // With no stored theme the dark row is marked, matching the model's default.
    EXPECT_EQ(marked(), QStringList{u"themeDark"_s});
    ASSERT_TRUE(ui->click(u"themeSystem"_s));
    ui->settle();
    EXPECT_EQ(marked(), QStringList{u"themeSystem"_s});
    EXPECT_FALSE(ui->find(u"chooseNotebook"_s)->isVisible()) << "only with the specific notebook";
    ASSERT_TRUE(ui->click(u"trashRow"_s));
    ASSERT_TRUE(waitUntil([&] { return !router->calls().isEmpty(); }));
    EXPECT_EQ(router->calls(), QStringList{u"push /settings/trash"_s}) << "the narrow layout pushes the route";
}

} // namespace
} // namespace orvane::test
