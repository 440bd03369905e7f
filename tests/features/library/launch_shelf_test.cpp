// Opening the start-up notebook over the library: once per process, only for a live notebook or
// All Notes, and never once the library has gone.

#include "features/library/launch_shelf.h"

#include "core/app/launch_preferences_controller.h"
#include "core/app/preferences_provider.h"
#include "core/data/note_repository_provider.h"
#include "platform/prefs/in_memory_preferences.h"

#include "support/note_store_fixture.h"
#include "support/ui/recording_router.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Holds one live and one trashed notebook in a real store. Each start() builds a container and
// router over it, and launch() then plays the library's first frame.
class LaunchShelf : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // Whether the shelf was handled is state of the process, not of the container, so it is
        // cleared before and after each test.
        resetLaunchShelfForTesting();
        field = createNotebook(u"Field notes"_s);
        trashed = createNotebook(u"Old"_s);
        syncWait(repo().trashNotebook(trashed));
    }
    void TearDown() override
    {
        // The container holds a pointer to the repository that does not keep it alive, so it goes
        // before the base class tears down.
        container.reset();
        resetLaunchShelfForTesting();
        NoteStoreTest::TearDown();
    }
    /// A fresh run whose launch preferences hold `stored`.
    void start(const QVariantMap &stored)
    {
        container.reset();
        router = std::make_shared<RecordingRouter>(u"/"_s);
        // The empty deleter lets the container share the repository without ever deleting it.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>(stored)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
        });
    }
    /// What the library's first frame opens.
    QStringList launch()
    {
        // Stands in for the library screen and outlives the wait, so the opening never finds it
        // gone.
        QObject library;
        syncWait(maybeOpenLaunchShelf(*container, &library));
        return router->calls();
    }

    std::shared_ptr<RecordingRouter> router;
    std::unique_ptr<ProviderContainer> container;
    QString field;
    QString trashed;
};

TEST_F(LaunchShelf, OpensTheTargetOverTheLibraryOnlyWhenItIsThere)
{
    const QString shelf = QString::fromUtf16(kLaunchShelfKey);
    const QString specific = QString::fromUtf16(kLaunchSpecificNotebookKey);
    const QString last = QString::fromUtf16(kLaunchLastNotebookKey);
    struct Case {
        const char *name;
        QVariantMap stored;
        QStringList pushed;
    };
    // The stored mode decides which id counts: "all notebooks" ignores the last id stored beside
    // it. An id without a live notebook, unknown or trashed, opens nothing and raises no error.
    const Case cases[] = {
        {"nothing stored", {}, {}},
        {"all notebooks", {{shelf, u"allNotebooks"_s}, {last, field}}, {}},
        {"last used: All Notes", {{shelf, u"lastUsed"_s}, {last, u"all"_s}}, {u"push /notebook/all"_s}},
        {"last used notebook", {{shelf, u"lastUsed"_s}, {last, field}}, {u"push /notebook/"_s + field}},
        {"last used, never there", {{shelf, u"lastUsed"_s}, {last, u"no-such"_s}}, {}},
        {"specific notebook", {{shelf, u"specificNotebook"_s}, {specific, field}}, {u"push /notebook/"_s + field}},
        {"specific, in the Trash", {{shelf, u"specificNotebook"_s}, {specific, trashed}}, {}},
        {"specific, none chosen", {{shelf, u"specificNotebook"_s}}, {}},
    };
    for (const Case &c : cases) {
        // Without this, the first case would use up the one opening of the process and the later
        // ones would push nothing.
        resetLaunchShelfForTesting();
        start(c.stored);
        EXPECT_EQ(launch(), c.pushed) << c.name;
        // Also holds where nothing was pushed: the attempt is what counts.
        EXPECT_TRUE(launchShelfHandled()) << c.name;
    }
}

TEST_F(LaunchShelf, ARestoredNotebookDoesNotOpenLaterInTheSameRun)
{
    start({{QString::fromUtf16(kLaunchShelfKey), u"specificNotebook"_s},
           {QString::fromUtf16(kLaunchSpecificNotebookKey), trashed}});
    EXPECT_TRUE(launch().isEmpty());
    syncWait(repo().restoreNotebook(trashed));
    // The container, the router and the handled flag are those of the first launch, and the
    // notebook is live by now. Only the flag keeps it closed.
    EXPECT_TRUE(launch().isEmpty()) << "a second library screen of this run opens nothing";
}

TEST_F(LaunchShelf, NothingOpensOnceTheLibraryIsGone)
{
    start({{QString::fromUtf16(kLaunchShelfKey), u"specificNotebook"_s},
           {QString::fromUtf16(kLaunchSpecificNotebookKey), field}});
    // Held by pointer so that it can be destroyed while the opening is suspended.
    auto library = std::make_unique<QObject>();
    auto opening = maybeOpenLaunchShelf(*container, library.get());
    library.reset(); // the notebooks are still being read
    // The task must still run to its end after the library has gone, and find that out before it
    // pushes.
    syncWait(std::move(opening));
    EXPECT_TRUE(router->calls().isEmpty());
}

} // namespace
} // namespace orvane::test
