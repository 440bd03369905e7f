// The prompt settings page over a real preference store: Save stores the three fields in order
// (a cleared field or one equal to the built-in text, even with spaces around it, removes its
// key), says so and closes; back after "Reset to default" stores nothing; and stored prompts that
// arrive after the page opened fill the fields the user has not touched.

#include "features/settings/prompt_settings_model.h"

#include "core/app/preferences_provider.h"
#include "core/app/prompt_settings_controller.h"
#include "platform/async/completion.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_state.h"
#include "router/router.h"

#include "support/sync_wait.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

using Panes = QList<SettingsPane>;

// The field numbers that the page's setText() and resetToDefault() take.
constexpr int kOutline = 0;
constexpr int kProse = 1;
constexpr int kSummary = 2;

// Keeps one preference store and one container for the whole test, so a test can drop the page,
// open another, and see what was really stored. The model is declared last and so is destroyed
// before the container.
class SettingsPrompts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only prose has a stored prompt; outline and summary start on their built-in texts. That
        // gives each test a customised field and two default ones.
        preferences->setString(u"prompt_prose"_s, u"Keep my words."_s);
        container.notifier(settingsPaneProvider).open(SettingsPane::capture);
        container.notifier(settingsPaneProvider).push(SettingsPane::prompts);
    }
    /// A started page (in the pane unless `inPane` is false) once the stored prompts are in.
    PromptSettingsModel &open(bool inPane = true)
    {
        model = std::make_unique<PromptSettingsModel>();
        // Set before start(), so the page already knows whether back and save should close a pane
        // or pop a route.
        model->setInPane(inPane);
        model->start(container);
        // Seeing the stored prose shows that loading is over. Without the wait a test could edit
        // or save while the page still held the built-in text.
        EXPECT_TRUE(waitUntil([&] { return model->proseText() == u"Keep my words."_s; }));
        return *model;
    }
    // Runs the save to its end and then delivers pending events, so that a test can check the
    // store and the panes straight afterwards.
    void save()
    {
        syncWait(model->runSave());
        QCoreApplication::processEvents();
    }

    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/settings"_s);
    ProviderContainer container{{
        preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
        routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
    }};
    std::unique_ptr<PromptSettingsModel> model;
};

// Each field takes a different way through the save: outline stores new text, prose is cleared,
// and summary gets its own default back with spaces around it.
TEST_F(SettingsPrompts, SaveStoresTheFieldsThenSaysSoAndClosesThePane)
{
    PromptSettingsModel &page = open();
    EXPECT_EQ(page.outlineText(), defaultPrompt(PromptKind::outline)) << "nothing stored: the default";
    page.setText(kOutline, u"  Use short headings.\n"_s);
    page.setText(kProse, QString());
    // Trimming takes off both the leading spaces and the trailing line break and space. What is
    // left equals the built-in text, so the key must be absent instead of holding a copy of the
    // default.
    page.setText(kSummary, u"  "_s + defaultPrompt(PromptKind::summary) + u"\n "_s);
    save();

    EXPECT_EQ(preferences->getString(u"prompt_outline"_s), u"Use short headings."_s) << "trimmed";
    EXPECT_FALSE(preferences->containsKey(u"prompt_prose"_s)) << "a cleared field restores the default";
    EXPECT_FALSE(preferences->containsKey(u"prompt_summary"_s)) << "the default with spaces is the default";
    // Saving popped the prompts page and uncovered the capture page below it, without touching the
    // route.
    EXPECT_EQ(container.read(settingsPaneProvider), Panes{SettingsPane::capture});
    EXPECT_TRUE(router->calls().isEmpty());

    // Opened again, the page shows what is in force.
    model.reset();
    // A new page on the same container. It needs no wait, because the container already has the
    // prompts loaded, so the fields are right once start() returns.
    model = std::make_unique<PromptSettingsModel>();
    model->start(container);
    EXPECT_EQ(model->outlineText(), u"Use short headings."_s);
    EXPECT_EQ(model->proseText(), defaultPrompt(PromptKind::prose));
}

TEST_F(SettingsPrompts, BackAfterAResetStoresNothing)
{
    PromptSettingsModel &page = open(/*inPane=*/false);
    // Puts the page on the router's history so that back has something to pop, then clears the
    // record so that only the back call is counted.
    router->push(u"/settings/prompts"_s);
    router->clear();
    // Changes the field's text only; the stored prompt would go only with a save. The edit to
    // outline below is left unsaved in the same way.
    page.resetToDefault(kProse);
    EXPECT_EQ(page.proseText(), PromptSettingsController::defaultFor(PromptKind::prose));
    page.setText(kOutline, u"Something else"_s);
    page.back();
    QCoreApplication::processEvents();

    EXPECT_EQ(preferences->getString(u"prompt_prose"_s), u"Keep my words."_s);
    EXPECT_FALSE(preferences->containsKey(u"prompt_outline"_s));
    // The prompts in force are checked as well as the store, since either could have changed
    // without the other.
    EXPECT_EQ(container.read(promptSettingsProvider).promptProse, u"Keep my words."_s);
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
    EXPECT_EQ(container.read(settingsPaneProvider).size(), 2) << "a route leaves the pane alone";
}

// Outline and summary are on screen with their built-in texts, and saving must not turn those into
// stored values. If it did, keys() would list three prompts instead of one.
TEST_F(SettingsPrompts, SavingUnchangedTextsStoresNothingNew)
{
    open();
    save();
    EXPECT_EQ(preferences->keys(), QStringList{u"prompt_prose"_s});
    EXPECT_EQ(preferences->getString(u"prompt_prose"_s), u"Keep my words."_s);
}

TEST(SettingsPromptsLate, StoredPromptsArrivingLateFillOnlyUntouchedFields)
{
    // The store opens only after the page has opened on the built-in texts.
    auto preferences = std::make_shared<InMemoryPreferences>();
    preferences->setString(u"prompt_prose"_s, u"Keep my words."_s);
    preferences->setString(u"prompt_summary"_s, u"Stored summary."_s);
    // A gate for the store: the override below waits on it, so the test decides when loading
    // finishes and can edit the page before that.
    auto opened = std::make_shared<Completion>();
    ProviderContainer container{{preferencesProvider.overrideWith(
        [preferences, opened](Ref &) -> QCoro::Task<std::shared_ptr<Preferences>> {
            co_await Completion::wait(opened);
            co_return preferences;
        })}};
    PromptSettingsModel page;
    page.setInPane(true);
    page.start(container);
    EXPECT_EQ(page.proseText(), defaultPrompt(PromptKind::prose));
    // Edited while the store is still closed, so the stored summary arrives after the user has
    // already typed.
    page.setText(kSummary, u"My summary."_s);

    opened->complete();
    // Prose taking its stored text shows that the late prompts have been applied, so the check on
    // summary after it can't pass merely by being early.
    ASSERT_TRUE(waitUntil([&] { return page.proseText() == u"Keep my words."_s; }))
        << "an untouched field takes the stored prompt";
    EXPECT_EQ(page.summaryText(), u"My summary."_s) << "an edited field keeps the edit";
    // Saving is where a mistake would do damage: if prose had stayed on the built-in text, this
    // would remove the user's stored prompt.
    syncWait(page.runSave());
    EXPECT_EQ(preferences->getString(u"prompt_prose"_s), u"Keep my words."_s) << "never overwritten with the default";
    EXPECT_EQ(preferences->getString(u"prompt_summary"_s), u"My summary."_s);
}

TEST_F(SettingsPrompts, ThePageOnScreenResetsAFieldAndSavesFromTheHeader)
{
    // The harness has a container of its own and shares only the store and the router with the
    // fixture. The panes that SetUp opened are in the other container, so they are opened again
    // here.
    QmlHarness ui({preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
                   routerProvider.overrideWithValue(std::shared_ptr<Router>(router))},
                  QSize(720, 900));
    ASSERT_TRUE(ui.loadFile(QUrl(u"qrc:/Orvane/features/settings/PromptSettingsScreen.qml"_s), {{u"inPane"_s, true}}))
        << ui.errors().toStdString();
    ProviderContainer &screen = ui.container();
    screen.notifier(settingsPaneProvider).open(SettingsPane::capture);
    screen.notifier(settingsPaneProvider).push(SettingsPane::prompts);
    QQuickItem *prose = ui.find(u"proseField"_s);
    ASSERT_NE(prose, nullptr);
    ASSERT_TRUE(waitUntil([&] { return prose->property("text").toString() == u"Keep my words."_s; }));
    // Comes to 112.5 pixels, or five lines of 22.5 each.
    EXPECT_GE(prose->height(), 5 * 15 * 1.5) << "at least five lines";

    ASSERT_TRUE(ui.click(u"proseReset"_s));
    EXPECT_EQ(prose->property("text").toString(), defaultPrompt(PromptKind::prose));
    // Created before the click so that it is already listening when the toast is shown.
    ToastRecorder toasts;
    ASSERT_TRUE(ui.click(u"promptsSave"_s));
    // The click only starts the save, so the test waits for the toast before it looks at the store
    // and the panes.
    ASSERT_TRUE(waitUntil([&] { return !toasts.messages().isEmpty(); }));
    EXPECT_EQ(toasts.messages(), QStringList{u"Prompts saved"_s});
    EXPECT_FALSE(preferences->containsKey(u"prompt_prose"_s));
    EXPECT_EQ(screen.read(settingsPaneProvider), Panes{SettingsPane::capture});
}

} // namespace
} // namespace orvane::test
