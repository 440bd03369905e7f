// The settings hub: its rows for each account state and update dot, following the account as it
// changes, and where a category opens in each layout; on screen, the two-pane road from the hub
// to General, the Trash above it, and back to the placeholder.

#include "features/settings/settings_hub_model.h"

#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/sync/account_controller.h"
#include "features/shell/shell_controller.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include "support/sync_wait.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/ui_scene.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

using Panes = QList<SettingsPane>;

// Reduces a row list to its titles, so one comparison checks wording, count, and order together.
QStringList titlesOf(const QList<SettingsHubRow> &rows)
{
    QStringList titles;
    for (const SettingsHubRow &row : rows)
        titles.append(row.title);
    return titles;
}

// Runs each account state with the dot off and on, so the dot can't change which rows appear. An
// account still being read must look just like a signed-out one.
TEST(SettingsHub, RowsFollowTheAccountAndTheUpdateDot)
{
    const QStringList signedOutTitles{u"General"_s, u"Account & Sync"_s, u"AI & models"_s, u"Capture"_s, u"About"_s};
    // Feedback goes in before About, not at the end: five rows become six, and About moves from
    // index 4 to index 5.
    const QStringList signedInTitles{u"General"_s,  u"Account & Sync"_s, u"AI & models"_s,
                                     u"Capture"_s,  u"Send feedback"_s,  u"About"_s};
    const QString signInText = u"Sign in for end-to-end-encrypted sync."_s;
    // Two rows of the table cover a signed-in account with nothing to show: a missing address and
    // an empty one both fall back to "Signed in" instead of leaving the subtitle blank.
    const struct {
        const char *name;
        AccountState account;
        QStringList titles;
        QString accountSubtitle;
    } cases[] = {
        {"still being read", AccountState::unknownState(), signedOutTitles, signInText},
        {"signed out", AccountState::signedOutState(), signedOutTitles, signInText},
        {"signed in", AccountState::signedInState(u"maya@example.org"_s), signedInTitles, u"maya@example.org"_s},
        {"signed in without an address", {AccountStatus::signedIn, std::nullopt}, signedInTitles, u"Signed in"_s},
        {"signed in with an empty address", AccountState::signedInState(QString()), signedInTitles, u"Signed in"_s},
    };
    for (const auto &c : cases) {
        for (const bool pip : {false, true}) {
            const QList<SettingsHubRow> rows = settingsHubRows(c.account, pip);
            EXPECT_EQ(titlesOf(rows), c.titles) << c.name;
            // Account sits at index 1 in both lists, so a fixed index works here. About does not
            // keep its index, so it is read with last().
            EXPECT_EQ(rows.at(1).pane, SettingsPane::account);
            EXPECT_EQ(rows.at(1).subtitle, c.accountSubtitle) << c.name;
            EXPECT_EQ(rows.last().pane, SettingsPane::about);
            EXPECT_EQ(rows.last().pip, pip) << c.name;
            // Stops one short of the end because the last row was checked above: with six rows it
            // looks at indexes 0 to 4.
            for (qsizetype i = 0; i + 1 < rows.size(); ++i)
                EXPECT_FALSE(rows.at(i).pip) << c.name << " row " << i << ": only About carries the dot";
        }
    }
    // The signed-in list is the one that has every row, so the fixed subtitles are read from it,
    // with feedback at index 4 and About at 5.
    const QList<SettingsHubRow> rows = settingsHubRows(AccountState::signedInState(u"a@b.c"_s), false);
    EXPECT_EQ(rows.at(0).subtitle, u"Appearance, startup screen, and trash."_s);
    EXPECT_EQ(rows.at(2).subtitle, u"Cloud processing, on-device models, and performance."_s);
    EXPECT_EQ(rows.at(3).subtitle, u"Note style, segments, prompts, and recording."_s);
    EXPECT_EQ(rows.at(4).pane, SettingsPane::feedback);
    EXPECT_EQ(rows.at(4).subtitle, u"Report an issue or suggest a feature."_s);
    EXPECT_EQ(rows.at(5).subtitle, u"App version and updates."_s);
}

// Member order matters. The container's overrides capture the prompts, the router, and the dot
// flag, so those come first, and the model comes last so that it is destroyed while the container
// it was started on still exists.
class SettingsHubModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A width of 1000 puts the tests in the wide layout. The narrow case sets its own width
        // later.
        container.notifier(windowWidthProvider).setState(1000);
        // Waits until the account has been read from the empty secure store before the model
        // starts, so the signals a test counts come from its own changes and not from start-up.
        syncWait(container.notifier(accountControllerProvider).hydrated());
        model.start(container);
    }
    QStringList titles() const { return titlesOf(model.hubRows()); }

    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/settings"_s);
    // Shared with the provider override below, which reads the flag whenever the provider is
    // computed. Writing the flag is not enough to update the model; the provider has to be
    // invalidated as well.
    std::shared_ptr<bool> pip = std::make_shared<bool>(false);
    ProviderContainer container{{
        preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
        secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()),
        promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
        routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
        settingsPipProvider.overrideWith([pip = pip](Ref &) { return *pip; }),
    }};
    SettingsHubModel model;
};

// Goes from signed out to signed in to signed out again, with the dot turned on in between, and
// counts signals to show that one change causes one update.
TEST_F(SettingsHubModelTest, FollowsTheAccountAndTheDotAsTheyChange)
{
    EXPECT_EQ(titles().size(), 5);
    QSignalSpy changed(&model, &SettingsHubModel::rowsChanged);
    container.notifier(accountControllerProvider).setState(AccountState::signedInState(u"maya@example.org"_s));
    // The signal is counted only after pending events have been delivered. The same step follows
    // each later change.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(titles().contains(u"Send feedback"_s));
    // rows() hands out variant maps for QML, while hubRows() returns the typed rows, so this
    // checks the converted form too.
    EXPECT_EQ(model.rows().at(1).toMap().value(u"subtitle"_s), u"maya@example.org"_s);

    *pip = true;
    // The flag is a plain bool that notifies no one. Invalidating the provider makes it run its
    // override again and read the new value.
    container.invalidate(settingsPipProvider);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(model.rows().last().toMap().value(u"pip"_s), true);
    // In the map the pane is a string name, the same kind of name that open() takes.
    EXPECT_EQ(model.rows().last().toMap().value(u"pane"_s), u"about"_s);

    container.notifier(accountControllerProvider).setState(AccountState::signedOutState());
    QCoreApplication::processEvents();
    EXPECT_FALSE(titles().contains(u"Send feedback"_s));
}

TEST_F(SettingsHubModelTest, ACategoryReplacesThePaneStackWideAndIsPushedNarrow)
{
    // Starts from a stack of two so that the outcomes differ: replacing gives just capture,
    // whereas pushing would give general, trash, capture.
    container.notifier(settingsPaneProvider).open(SettingsPane::general);
    container.notifier(settingsPaneProvider).push(SettingsPane::trash);
    model.open(u"capture"_s);
    // Polls, since the pane may change only after open() has returned.
    ASSERT_TRUE(waitUntil([&] { return container.read(settingsPaneProvider) == Panes{SettingsPane::capture}; }));
    EXPECT_TRUE(router->calls().isEmpty());

    // At 700 the layout is narrow, and the same call becomes a route push. The model was started
    // at 1000, so this also shows that open() goes by the current width.
    container.notifier(windowWidthProvider).setState(700);
    model.open(u"general"_s);
    EXPECT_EQ(router->calls(), QStringList{u"push /settings/general"_s});
    // The call count stays at 1 from the push before, so an unknown name neither navigates nor
    // falls back to some default page.
    model.open(u"nonsense"_s);
    EXPECT_EQ(router->calls().size(), 1) << "an unknown pane opens nothing";
}

// The app on "/settings" in the two-pane layout over the demo library.
TEST(SettingsHubScreen, WideGeneralThenTrashThenBackTwiceShowsThePlaceholder)
{
    UiScene scene;
    ASSERT_TRUE(scene.open({.fixture = u"demo"_s, .route = u"/settings"_s, .size = QSize(1280, 1000)}))
        << scene.error().toStdString();
    QmlHarness &ui = scene.harness();
    // Looks the item up on each call, because the right pane swaps its views. With no placeholder
    // the result is an empty string, which fails a comparison instead of dereferencing null.
    const auto placeholderText = [&] {
        QQuickItem *text = ui.find(u"emptyDetailText"_s);
        return text ? text->property("text").toString() : QString();
    };
    // Settles the scene and finds the item again on each poll, so an item that is created late, or
    // created hidden and shown later, is still caught.
    const auto shows = [&](const QString &name) {
        return waitUntil([&] {
            ui.settle();
            QQuickItem *item = ui.find(name);
            return item && item->isVisible();
        });
    };
    ASSERT_TRUE(shows(u"hubRow_general"_s));
    EXPECT_EQ(placeholderText(), u"Select a category"_s);
    EXPECT_EQ(ui.find(u"hubRow_feedback"_s), nullptr) << "signed out: no feedback row";

    ASSERT_TRUE(ui.click(u"hubRow_general"_s));
    ASSERT_TRUE(shows(u"trashRow"_s));
    ASSERT_TRUE(ui.click(u"trashRow"_s));
    ASSERT_TRUE(shows(u"trashScreen"_s));
    // The Trash lies on top of General instead of replacing it, which is what lets the next step
    // go back to General.
    EXPECT_EQ(ui.container().read(settingsPaneProvider), (Panes{SettingsPane::general, SettingsPane::trash}));

    ASSERT_TRUE(ui.click(u"trashBack"_s));
    ASSERT_TRUE(shows(u"trashRow"_s)) << "back uncovers General";
    EXPECT_EQ(ui.container().read(settingsPaneProvider), Panes{SettingsPane::general});
    // The hub has a back button of its own; this is the General page's.
    QQuickItem *general = ui.find(u"settingsGeneralScreen"_s);
    ASSERT_NE(general, nullptr);
    ui.click(general->findChild<QQuickItem *>(u"settingsBack"_s));
    // Accepts a Trash row that is either destroyed or merely hidden, since both mean that General
    // has gone from view.
    ASSERT_TRUE(waitUntil([&] {
        ui.settle();
        QQuickItem *trashRow = ui.find(u"trashRow"_s);
        return placeholderText() == u"Select a category"_s && (!trashRow || !trashRow->isVisible());
    }));
    EXPECT_EQ(ui.container().read(settingsPaneProvider), Panes{});
    // Closing the last pane changes only the pane stack; the route must not move.
    EXPECT_EQ(ui.container().read(routerProvider)->location(), u"/settings"_s) << "the hub stays";
}

} // namespace
} // namespace orvane::test
