/*
 * Checks the controllers for theme mode, text scale and launch target against a preference store
 * that opens late, holds odd values or fails. PrefsEnv ties together a fake clock, a counting
 * store and a container whose store arrives 10 ms after it is asked for. The table of edge cases
 * runs through one parameterized test, which also requires that no failure reaches the uncaught
 * error handler or a toast. The plain tests at the end cover start values, direct reads and
 * copyWith.
 */
#include "core/app/launch_preferences_controller.h"
#include "core/app/preferences_provider.h"
#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "core/app/uncaught_errors.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/ui/test_clock.h"
#include "support/ui/toast_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Counts writes; with `failing` every read and write throws, as a broken store would.
class ProbePreferences : public InMemoryPreferences
{
public:
    ProbePreferences(QVariantMap initial, bool failing)
        : InMemoryPreferences(std::move(initial))
        , m_failing(failing)
    {
    }
    std::optional<double> getDouble(const QString &key) const override
    {
        check();
        return InMemoryPreferences::getDouble(key);
    }
    std::optional<QString> getString(const QString &key) const override
    {
        check();
        return InMemoryPreferences::getString(key);
    }
    int writes = 0;

protected:
    // The check comes before the count, so a write that throws is not counted.
    void put(const QString &key, const QVariant &value) override
    {
        check();
        ++writes;
        InMemoryPreferences::put(key, value);
    }

private:
    void check() const
    {
        if (m_failing)
            throw std::runtime_error("the preference store is broken");
    }
    bool m_failing;
};

// The store opens 10 ms (fake time) after it is asked for, so a test can act before it does.
QCoro::Task<std::shared_ptr<Preferences>> openLater(std::shared_ptr<Preferences> store)
{
    // The delay runs on the fake clock, so it ends only when a test advances the time, usually
    // through PrefsEnv::open.
    auto waiting = Timers::current().delay(10ms);
    co_await waiting;
    co_return store;
}

struct PrefsEnv {
    // The lambda needs the store as a pointer to the base class and copies it from the member,
    // which is why the store has to be declared before the container.
    PrefsEnv(const QVariantMap &stored, bool failing)
        : store(std::make_shared<ProbePreferences>(stored, failing))
        , container({preferencesProvider.overrideWith(
              [store = std::shared_ptr<Preferences>(store)](Ref &) { return openLater(store); })})
    {
    }

    ThemeModeController &theme() { return container.notifier(themeModeProvider); }
    TextScaleController &scale() { return container.notifier(textScaleProvider); }
    LaunchPreferencesController &launch() { return container.notifier(launchPreferencesProvider); }
    /// Lets the store open and every queued read and write run.
    void open() { clock.advance(10ms); }
    // Looks at the raw values and so bypasses the overridden getters. A missing key gives an
    // invalid QVariant.
    QVariant stored(const char16_t *key) const { return store->values().value(QString::fromUtf16(key)); }
    // Call open() first: resolving waits for the load, and the load waits for the fake clock.
    std::optional<QString> resolve()
    {
        return syncWait(launch().resolveLaunchTarget(), 2s);
    }

    // Members are destroyed in reverse order, so the clock outlives the container and whatever
    // still waits on it.
    TestClock clock;
    std::shared_ptr<ProbePreferences> store;
    ProviderContainer container;
};

struct EdgeCase {
    // Becomes part of the test name, so it has to be unique and made of letters, digits and
    // underscores.
    const char *name;
    QVariantMap stored;
    bool failing;
    std::function<void(PrefsEnv &)> check;
};

// Most entries follow one pattern: a first read creates the provider and starts its load, open()
// lets the load finish, and a later read shows the result. Entries that call a setter before
// open() check that the load does not undo the change.
const EdgeCase kEdgeCases[] = {
    {"ThemeModeAbsentIsDark", {}, false,
     [](PrefsEnv &env) {
         env.container.read(themeModeProvider);
         env.open();
         EXPECT_EQ(env.container.read(themeModeProvider), ThemeMode::dark);
     }},
    {"ThemeModeMisspeltIsDark", {{u"theme_mode"_s, u"Dark"_s}}, false,
     [](PrefsEnv &env) {
         // "Dark" would give the same result if it were accepted; the fallback for an unknown name
         // is dark as well.
         env.container.read(themeModeProvider);
         env.open();
         EXPECT_EQ(env.container.read(themeModeProvider), ThemeMode::dark);
     }},
    {"ThemeModeEmptyIsDark", {{u"theme_mode"_s, QString()}}, false,
     [](PrefsEnv &env) {
         env.container.read(themeModeProvider);
         env.open();
         EXPECT_EQ(env.container.read(themeModeProvider), ThemeMode::dark);
     }},
    {"ThemeModeStoredLightIsLoaded", {{u"theme_mode"_s, u"light"_s}}, false,
     [](PrefsEnv &env) {
         // The stored value is light, so reading dark here shows that nothing has been loaded yet.
         EXPECT_EQ(env.container.read(themeModeProvider), ThemeMode::dark) << "the default until the load";
         env.open();
         EXPECT_EQ(env.container.read(themeModeProvider), ThemeMode::light);
     }},
    {"ThemeSetPublishesAtOnceAndStoresItsName", {}, false,
     [](PrefsEnv &env) {
         // The setter runs while the store is still closed. The state changes at once, and the
         // write lands when the store opens.
         env.theme().set(ThemeMode::system);
         EXPECT_EQ(env.container.read(themeModeProvider), ThemeMode::system);
         env.open();
         EXPECT_EQ(env.stored(kThemeModeKey), QVariant(u"system"_s));
         EXPECT_EQ(env.container.read(themeModeProvider), ThemeMode::system) << "the load undid the choice";
     }},
    {"TextScaleAboveTheRangeReadsAsTheMaximum", {{u"text_scale"_s, 2.0}}, false,
     [](PrefsEnv &env) {
         // The scale is limited to 0.85 to 1.4, so a stored 2.0 reads as 1.4.
         env.container.read(textScaleProvider);
         env.open();
         EXPECT_DOUBLE_EQ(env.container.read(textScaleProvider), 1.4);
     }},
    {"TextScaleThatIsNoNumberReadsAsOne", {{u"text_scale"_s, u"abc"_s}}, false,
     [](PrefsEnv &env) {
         // Text under a number key counts as no value and gives 1.0, without an error.
         env.container.read(textScaleProvider);
         env.open();
         EXPECT_DOUBLE_EQ(env.container.read(textScaleProvider), 1.0);
     }},
    {"TextScaleAbsentReadsAsOne", {}, false,
     [](PrefsEnv &env) {
         env.container.read(textScaleProvider);
         env.open();
         EXPECT_DOUBLE_EQ(env.container.read(textScaleProvider), 1.0);
     }},
    {"TextScaleSetBelowTheRangePublishesAndStoresTheMinimum", {}, false,
     [](PrefsEnv &env) {
         // 0.5 is raised to 0.85 before it is published, and the raised value is what the store
         // receives.
         env.scale().set(0.5);
         EXPECT_DOUBLE_EQ(env.container.read(textScaleProvider), 0.85);
         env.open();
         EXPECT_EQ(env.stored(kTextScaleKey), QVariant(0.85));
         EXPECT_DOUBLE_EQ(env.container.read(textScaleProvider), 0.85) << "the load undid the choice";
     }},
    {"UnknownShelfReadsAsAllNotebooksAndResolvesToNone",
     {{u"launch_shelf"_s, u"favourites"_s}, {u"launch_last_notebook"_s, u"n1"_s}}, false,
     [](PrefsEnv &env) {
         // The unknown shelf falls back to all notebooks, and the remembered "n1" is not used for
         // that shelf.
         env.container.read(launchPreferencesProvider);
         env.open();
         EXPECT_EQ(env.container.read(launchPreferencesProvider).shelf, LaunchShelf::allNotebooks);
         EXPECT_EQ(env.resolve(), std::nullopt);
     }},
    {"SpecificNotebookWithoutAChoiceResolvesToNone", {{u"launch_shelf"_s, u"specificNotebook"_s}}, false,
     [](PrefsEnv &env) {
         // The shelf asks for a chosen notebook but no id is stored, so there is no target.
         env.container.read(launchPreferencesProvider);
         env.open();
         EXPECT_EQ(env.resolve(), std::nullopt);
     }},
    {"SpecificNotebookResolvesToTheChosenOne",
     {{u"launch_shelf"_s, u"specificNotebook"_s}, {u"launch_specific_notebook"_s, u"n2"_s}}, false,
     [](PrefsEnv &env) {
         env.container.read(launchPreferencesProvider);
         env.open();
         EXPECT_EQ(env.resolve(), std::optional<QString>(u"n2"_s));
     }},
    {"LastUsedAfterTheAllNotesViewResolvesToAll",
     {{u"launch_shelf"_s, u"lastUsed"_s}, {u"launch_last_notebook"_s, u"all"_s}}, false,
     [](PrefsEnv &env) {
         // "all" is handed back as it was stored; nullopt would mean that there is no target.
         env.container.read(launchPreferencesProvider);
         env.open();
         EXPECT_EQ(env.resolve(), std::optional<QString>(u"all"_s));
     }},
    {"SetShelfBeforeTheLoadWinsAndTheResolveWaitsForTheLoad",
     {{u"launch_shelf"_s, u"specificNotebook"_s}, {u"launch_specific_notebook"_s, u"n1"_s},
      {u"launch_last_notebook"_s, u"n9"_s}},
     false,
     [](PrefsEnv &env) {
         // Both changes are made before the load. They have to win over the stored shelf and over
         // "n9", and the stored "n1" must stay out of the state.
         env.launch().setShelf(LaunchShelf::lastUsed);
         env.launch().recordLastNotebook(u"n7"_s);
         // The outer optional tells whether an answer has come, the inner one is the answer
         // itself, which may be no target.
         std::optional<std::optional<QString>> answer;
         // The lambda captures nothing and takes its inputs as parameters. It is a temporary that
         // is gone after this statement, and a suspended coroutine could not use its captures any
         // more, while parameters live in the coroutine itself.
         auto resolving = [](LaunchPreferencesController &launch,
                             std::optional<std::optional<QString>> &out) -> QCoro::Task<void> {
             out = co_await launch.resolveLaunchTarget();
         }(env.launch(), answer);
         // Queued work gets its chance to run while the store is still closed, so an answer that
         // did not wait for the load would show up here.
         env.clock.settle();
         EXPECT_FALSE(answer.has_value()) << "answered before the load finished";
         env.open();
         ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 2s));
         // The last used notebook is the one recorded before the load, "n7", not the stored "n9".
         EXPECT_EQ(*answer, std::optional<QString>(u"n7"_s));
         const LaunchPreferences state = env.container.read(launchPreferencesProvider);
         EXPECT_EQ(state.shelf, LaunchShelf::lastUsed);
         EXPECT_EQ(state.specificNotebookId, std::nullopt) << "the stored values were published";
         EXPECT_EQ(env.stored(kLaunchShelfKey), QVariant(u"lastUsed"_s));
         EXPECT_EQ(env.stored(kLaunchLastNotebookKey), QVariant(u"n7"_s));
     }},
    {"RecordingTheRecordedNotebookWritesNothing", {{u"launch_last_notebook"_s, u"n1"_s}}, false,
     [](PrefsEnv &env) {
         env.container.read(launchPreferencesProvider);
         env.open();
         // The id equals the loaded one, so nothing is written. Recording "n2" afterwards shows
         // that a real change costs exactly one write.
         env.launch().recordLastNotebook(u"n1"_s);
         env.clock.settle();
         EXPECT_EQ(env.store->writes, 0);
         env.launch().recordLastNotebook(u"n2"_s);
         env.clock.settle();
         EXPECT_EQ(env.store->writes, 1);
         EXPECT_EQ(env.container.read(launchPreferencesProvider).lastNotebookId, std::optional<QString>(u"n2"_s));
     }},
    {"FailingStoreKeepsTheValuesInMemoryAndSaysNothing",
     {{u"theme_mode"_s, u"light"_s}, {u"text_scale"_s, 1.2}, {u"launch_shelf"_s, u"lastUsed"_s}}, true,
     [](PrefsEnv &env) {
         // The stored theme and scale differ from the defaults, so a value that slipped through
         // the failing store would be noticed below.
         env.container.read(themeModeProvider);
         env.container.read(textScaleProvider);
         env.container.read(launchPreferencesProvider);
         env.open();
         EXPECT_EQ(env.container.read(themeModeProvider), ThemeMode::dark);
         EXPECT_DOUBLE_EQ(env.container.read(textScaleProvider), 1.0);
         // The writes behind these setters throw, but the new values are published all the same
         // and last in memory.
         env.theme().set(ThemeMode::light);
         env.scale().set(1.3);
         env.launch().setShelf(LaunchShelf::specificNotebook);
         env.launch().setSpecificNotebook(u"n3"_s);
         env.clock.settle();
         EXPECT_EQ(env.container.read(themeModeProvider), ThemeMode::light);
         EXPECT_DOUBLE_EQ(env.container.read(textScaleProvider), 1.3);
         // The target comes from the values just set, since the store could supply neither the
         // shelf nor the id.
         EXPECT_EQ(env.resolve(), std::optional<QString>(u"n3"_s));
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages;
// otherwise it would dump the bytes of the struct.
void PrintTo(const EdgeCase &edge, std::ostream *os)
{
    *os << edge.name;
}

class Edges : public ::testing::TestWithParam<EdgeCase>
{
};

} // namespace

TEST_P(Edges, Case)
{
    int uncaught = 0;
    // Returning true reports the error as handled; the count is what the test checks.
    setUncaughtErrorHandler([&uncaught](std::exception_ptr, const QString &) {
        ++uncaught;
        return true;
    });
    // Created before the environment, so it is already recording when the first load starts.
    ToastRecorder toasts;
    {
        // The inner block destroys the environment while the handler and the recorder are still in
        // place, so errors raised during its teardown are counted too.
        PrefsEnv env(GetParam().stored, GetParam().failing);
        GetParam().check(env);
    }
    // The handler refers to a local variable and has to be removed before the function returns.
    setUncaughtErrorHandler({});
    EXPECT_EQ(uncaught, 0) << "a store failure reached the error log";
    EXPECT_TRUE(toasts.shown().isEmpty()) << "a store failure was shown";
}

// The generator replaces the index in each test name with the name of the case, as in
// "DisplayPrefs/Edges.Case/ThemeModeAbsentIsDark".
INSTANTIATE_TEST_SUITE_P(DisplayPrefs, Edges, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase> &info) { return std::string(info.param.name); });

TEST(DisplayPrefs, StartValuesAreTheStateAndNothingIsRead)
{
    // Only the store and the clock of this environment are used. Its stored values differ from the
    // start values below, so a load would be visible.
    PrefsEnv env({{u"theme_mode"_s, u"dark"_s}, {u"text_scale"_s, 0.9}}, false);
    // This container gets the store already open, without the 10 ms delay, and controllers that
    // were given a start value.
    ProviderContainer container({
        preferencesProvider.overrideWithValue(env.store),
        themeModeProvider.overrideWith([] { return std::make_shared<ThemeModeController>(ThemeMode::light); }),
        textScaleProvider.overrideWith([] { return std::make_shared<TextScaleController>(1.4); }),
    });
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::light);
    EXPECT_DOUBLE_EQ(container.read(textScaleProvider), 1.4);
    // Leaves time for a load that was wrongly started to finish before the values are checked
    // again.
    env.clock.advance(50ms);
    EXPECT_EQ(container.read(themeModeProvider), ThemeMode::light) << "the stored mode was loaded over the start value";
    EXPECT_DOUBLE_EQ(container.read(textScaleProvider), 1.4);
}

TEST(DisplayPrefs, ReadStoredNeverThrows)
{
    // The static readers are called on the failing store directly, with no controller around them;
    // they turn the exception into the default.
    ProbePreferences broken({}, true);
    EXPECT_EQ(ThemeModeController::readStored(broken), ThemeMode::dark);
    EXPECT_DOUBLE_EQ(TextScaleController::readStored(broken), 1.0);
}

TEST(DisplayPrefs, CopyWithReplacesOnlyTheGivenFields)
{
    const LaunchPreferences base{LaunchShelf::lastUsed, u"s"_s, u"l"_s};
    // An empty set of changes gives back an equal value. A field left out of the braces keeps what
    // the base holds, as "s" and "l" do in the next check.
    EXPECT_EQ(base.copyWith({}), base);
    EXPECT_EQ(base.copyWith({.shelf = LaunchShelf::allNotebooks}),
              (LaunchPreferences{LaunchShelf::allNotebooks, u"s"_s, u"l"_s}));
    EXPECT_EQ(base.copyWith({.lastNotebookId = u"x"_s}), (LaunchPreferences{LaunchShelf::lastUsed, u"s"_s, u"x"_s}));
}
