// The update nudge of a portable copy over launches that share one preference file: a toast for
// each new build, afterwards only the news dot, and the dot on the settings entries.

#include "core/app/preferences_provider.h"
#include "core/app/update_nudge_controller.h"
#include "core/app/url_opener.h"
#include "core/widgets/toast_service.h"
#include "features/shell/shell_controller.h"
#include "platform/prefs/json_file_preferences.h"

#include "support/raw_http_server.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/toast_recorder.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Server, toast recorder and the list of opened links belong to the fixture, so they collect
// across launches, while each launch gets a fresh container. A test can therefore tell what one
// launch remembers from another only through the preference file.
class UpdateNudgeTest : public TempDirTest
{
protected:
    /// One launch of the app: its own container over the shared preference file.
    struct Launch {
        std::unique_ptr<ProviderContainer> container;
        UpdateNudgeController &nudge() { return container->notifier(updateNudgeControllerProvider); }
        UpdateNudgeState state() { return container->read(updateNudgeControllerProvider); }
    };

    // Builds a copy that reports build 112, so published builds 120 and 121 are newer and build
    // 100 is older. The install kind is a parameter because store kinds must stay silent.
    Launch launch(InstallKind kind = InstallKind::portable)
    {
        UpdateServiceEnvironment environment;
        environment.installKind = [kind] { return kind; };
        environment.version = []() -> QCoro::Task<VersionRecord> { co_return VersionRecord{u"1.4.0"_s, u"112"_s}; };
        // A new preferences object over the same path makes each launch start from what the
        // previous one stored, not from shared memory.
        auto preferences = std::make_shared<JsonFilePreferences>(path(u"preferences.json"_s));
        Launch next;
        next.container = std::make_unique<ProviderContainer>(std::vector<Override>{
            updateServiceProvider.overrideWithValue(std::make_shared<UpdateService>(environment)),
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
            urlOpenerProvider.overrideWithValue(UrlOpener([this](const QUrl &url) {
                // Records the link instead of opening a browser and reports success. The callback
                // holds the fixture, so a launch must not outlive the test.
                opened.append(url.toString());
                return true;
            })),
        });
        return next;
    }
    // Sets the answer for the Linux manifest path. Calling it again between checks changes what
    // the next check sees.
    void publish(const QByteArray &manifest)
    {
        server.answer("GET", "/releases/linux/latest.json", {200, "OK", "application/json", manifest});
    }

    // Must stay declared before the host override, whose initializer reads the server's origin;
    // members are initialized in declaration order.
    RawHttpServer server;
    UpdateHostsOverride hosts{server.origin(), u"https://orvane.example"_s};
    ToastService toastHost;
    ToastRecorder toasts;
    QStringList opened;
};

TEST_F(UpdateNudgeTest, ANewBuildGetsOneToastThenOnlyThePipUntilANewerOne)
{
    publish(R"({"build":120,"version":"1.5.0","url":"https://orvane.example/dl"})");
    {
        Launch first = launch();
        EXPECT_FALSE(first.container->read(settingsPipProvider));
        syncWait(first.nudge().checkOnLaunch());
        // The launch that shows the toast leaves the dot off; the dot is for later launches with
        // the same build.
        EXPECT_FALSE(first.state().pip);
        ASSERT_TRUE(first.state().result);
        EXPECT_EQ(first.state().result->build, 120);
        ASSERT_EQ(toasts.messages(), QStringList{u"Orvane 1.5.0 is available."_s});
        EXPECT_EQ(toasts.last().duration, std::chrono::milliseconds(8000));
        EXPECT_EQ(toasts.last().actionLabel, u"Download"_s);
        toasts.tapAction();
        // The action opens the download section of the website host given in the override, not the
        // "url" value of the manifest.
        EXPECT_EQ(opened, QStringList{u"https://orvane.example/orvane#download"_s});
    }
    {
        Launch second = launch();
        syncWait(second.nudge().checkOnLaunch());
        // Build 120 was already offered by the first launch, so this one turns on the dot and adds
        // no toast.
        EXPECT_TRUE(second.state().pip);
        EXPECT_TRUE(second.container->read(settingsPipProvider)) << "the rail, hub and library follow the pip";
        EXPECT_EQ(toasts.messages().size(), 1) << "the same build is offered once";

        // A check the user asks for keeps the pip while the release is still there.
        syncWait(second.nudge().recheck());
        EXPECT_TRUE(second.state().pip);
        // Build 100 is below the copy's own 112, as if the release had been withdrawn, so the
        // recheck has to clear the dot.
        publish(R"({"build":100})");
        syncWait(second.nudge().recheck());
        EXPECT_FALSE(second.state().pip);
        EXPECT_EQ(second.state().result->state, UpdateState::upToDate);
    }
    // 121 is above the already offered 120, which earns a second toast. The manifest has no
    // version, so the text falls back to one without a number.
    publish(R"({"build":121})");
    {
        Launch third = launch();
        syncWait(third.nudge().checkOnLaunch());
        EXPECT_FALSE(third.state().pip);
        EXPECT_EQ(toasts.messages().last(), u"A newer version of Orvane is available."_s);
        EXPECT_EQ(toasts.messages().size(), 2);
    }
}

TEST_F(UpdateNudgeTest, FailedChecksAndNonPortableCopiesShowNothing)
{
    server.answer("GET", "/releases/linux/latest.json", {404, "Not Found", "text/plain", ""});
    Launch failing = launch();
    syncWait(failing.nudge().checkOnLaunch());
    // A failed check is kept as a result but sets no dot and shows no toast.
    EXPECT_EQ(failing.state(), (UpdateNudgeState{UpdateResult{UpdateState::failed}, false}));

    publish(R"({"build":120,"version":"1.5.0"})");
    // The published build 120 would be newer for these copies too, so the untouched default state
    // comes from the install kind alone, even for a check the user asks for.
    for (const InstallKind kind : {InstallKind::msix, InstallKind::msixStore}) {
        Launch other = launch(kind);
        syncWait(other.nudge().checkOnLaunch());
        syncWait(other.nudge().recheck());
        EXPECT_EQ(other.state(), UpdateNudgeState{});
    }
    EXPECT_TRUE(toasts.messages().isEmpty());
    // The single request is the failing portable launch's; the store kinds did not contact the
    // server at all.
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
} // namespace orvane::test
