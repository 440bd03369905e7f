// The about page: the update row's texts for every install kind and state, and its taps on a
// portable copy (the website), a directly downloaded package (check, then install) and a store
// copy (the store), with links that cannot be opened.

#include "features/settings/about_update_row_model.h"

#include "core/app/auto_update_controller.h"
#include "core/app/update_nudge_controller.h"
#include "core/app/url_opener.h"
#include "core/sync/build_version.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"

#include "support/fake_capture_controller.h"
#include "support/raw_http_server.h"
#include "support/sync_wait.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/toast_recorder.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Has both a page link and a package link, which is what makes the row offer to install. kDownload
// below lacks the package link and can only offer a download.
const UpdateResult kPackage{UpdateState::available, u"1.5.0"_s, u"https://x.org/dl"_s, u"https://x.org/p.msix"_s, 120};
const UpdateResult kDownload{UpdateState::available, u"1.5.0"_s, u"https://x.org/dl"_s, {}, 120};
const UpdateResult kLatest{UpdateState::upToDate, u"1.4.0"_s};
const UpdateResult kFailed{UpdateState::failed};
const UpdateResult kUnsupported{UpdateState::unsupported};

TEST(SettingsAbout, UpdateRowTruthTable)
{
    using K = InstallKind;
    // Inputs are given by position: install kind, whether updates come from the website, checking,
    // installing, the page's own result, and the launch check's result; those left out keep their
    // defaults. A row is title, subtitle, accent and pip. The pip needs both the website flag and
    // a build found by the launch check, and it stays on during a new check. The plain store copy
    // ignores both results and points to the store.
    const struct {
        const char *name;
        AboutUpdateInputs inputs;
        AboutUpdateRow row;
    } cases[] = {
        {"portable, nothing known yet", {K::portable},
         {u"Check for updates"_s, u"Click to check for a newer version."_s, false, false}},
        {"portable, launch check found a build", {K::portable, true, false, false, {}, kDownload},
         {u"Download update"_s, u"Version 1.5.0 is available. Click to download."_s, true, true}},
        {"portable, up to date", {K::portable, true, false, false, {}, kLatest},
         {u"Check for updates"_s, u"You\u2019re on the latest version."_s, false, false}},
        {"portable, failed", {K::portable, true, false, false, {}, kFailed},
         {u"Check for updates"_s, u"Couldn\u2019t check for updates. Click to retry."_s, false, false}},
        {"portable, unsupported", {K::portable, true, false, false, {}, kUnsupported},
         {u"Check for updates"_s, u"Automatic update checks aren\u2019t available on this platform."_s, false, false}},
        {"portable, own result ignored under the website", {K::portable, true, false, false, kPackage, std::nullopt},
         {u"Update available"_s, u"Click to check for a newer version."_s, true, false}},
        {"portable, checking", {K::portable, true, true, false, {}, kDownload},
         {u"Check for updates"_s, u"Checking for updates\u2026"_s, true, true}},
        {"package, checking", {K::msix, false, true},
         {u"Check for updates"_s, u"Checking for updates\u2026"_s, false, false}},
        {"package, found with a package", {K::msix, false, false, false, kPackage},
         {u"Update available"_s, u"Version 1.5.0 is available. Click to install."_s, true, false}},
        {"package, found without a package", {K::msix, false, false, false, kDownload},
         {u"Update available"_s, u"Version 1.5.0 is available. Click to download."_s, true, false}},
        {"package, no version", {K::msix, false, false, false, UpdateResult{UpdateState::available}},
         {u"Update available"_s, u"Version  is available. Click to download."_s, true, false}},
        {"package, installing", {K::msix, false, false, true, kPackage},
         {u"Installing update\u2026"_s, u"Orvane will restart automatically."_s, false, false}},
        {"store copy", {K::msixStore, false, false, false, kPackage, kDownload},
         {u"Check for updates"_s, u"Open the store to check for a newer version."_s, false, false}},
        {"store copy under the website", {K::msixStore, true, false, false, {}, kDownload},
         {u"Download update"_s, u"Version 1.5.0 is available. Click to download."_s, true, true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(aboutUpdateRow(c.inputs), c.row) << c.name;
}

class SettingsAboutModelTest : public ::testing::Test
{
protected:
    // Builds a container for one install kind, so a test can hold two kinds side by side. Prompts,
    // capture, opened links and the server are shared by all containers of a test. The reported
    // build is 112, below the 120 in the manifests that tests publish.
    std::unique_ptr<ProviderContainer> makeContainer(InstallKind kind)
    {
        UpdateServiceEnvironment environment;
        environment.installKind = [kind] { return kind; };
        environment.version = []() -> QCoro::Task<VersionRecord> { co_return VersionRecord{u"1.4.0"_s, u"112"_s}; };
        return std::make_unique<ProviderContainer>(std::vector<Override>{
            updateServiceProvider.overrideWithValue(std::make_shared<UpdateService>(environment)),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            captureControllerProvider.overrideWith([capture = capture] { return std::shared_ptr<CaptureController>(capture); }),
            urlOpenerProvider.overrideWithValue(UrlOpener([this](const QUrl &url) {
                // The address is recorded even when opening is set to fail, so a test can check a
                // link that did not open. openSucceeds is read on each call and can be changed
                // midway.
                opened.append(url.toString());
                return openSucceeds;
            })),
        });
    }
    // Opening ends asynchronously, so the page is handed out only once opened() is true and its
    // texts can be relied on.
    std::unique_ptr<AboutUpdateRowModel> openPage(ProviderContainer &container)
    {
        auto page = std::make_unique<AboutUpdateRowModel>();
        page->start(container);
        EXPECT_TRUE(waitUntil([&] { return page->opened(); }));
        return page;
    }
    // Sets what the release address returns from now on; a test can call it after a failed answer
    // to let the next check succeed.
    void publish(const QByteArray &manifest)
    {
        server.answer("GET", "/releases/linux/latest.json", {200, "OK", "application/json", manifest});
    }

    RawHttpServer server;
    // Built from server.origin(), so it must stay below server. It sends the update checks to the
    // local server and gives links a fixed site address.
    UpdateHostsOverride hosts{server.origin(), u"https://orvane.example"_s};
    ToastService toastHost;
    ToastRecorder toasts;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<FakeCaptureController> capture = std::make_shared<FakeCaptureController>();
    QStringList opened;
    bool openSucceeds = true;
};

TEST_F(SettingsAboutModelTest, APortableCopyDownloadsFromTheWebsite)
{
    publish(R"({"build":120,"version":"1.5.0","url":"https://orvane.example/dl"})");
    auto container = makeContainer(InstallKind::portable);
    auto page = openPage(*container);
    // The version line comes from the build's own constants, not from the 1.4.0 that the update
    // service is told.
    EXPECT_EQ(page->versionText(), QString::fromUtf16(kBuildVersion) + u" ("_s + QString::fromUtf16(kBuildNumber) + u")"_s);
    EXPECT_EQ(page->updateSubtitle(), u"Click to check for a newer version."_s);

    // Nothing found at launch yet: a tap asks the nudge to check again.
    syncWait(page->runTapUpdate());
    // Exactly one request, made by the tap: opening the page alone contacted nobody.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(page->updateTitle(), u"Download update"_s);
    EXPECT_EQ(page->updateSubtitle(), u"Version 1.5.0 is available. Click to download."_s);
    EXPECT_TRUE(page->updateAccent());
    EXPECT_TRUE(page->updatePip());

    // With a build found, the same tap now opens the download page instead of checking, so the
    // request count below stays at one.
    syncWait(page->runTapUpdate());
    EXPECT_EQ(opened, QStringList{u"https://orvane.example/orvane#download"_s});
    EXPECT_EQ(server.requests().size(), 1);

    openSucceeds = false;
    page->openFaq();
    EXPECT_EQ(opened.last(), u"https://orvane.example/orvane/faq"_s);
    EXPECT_EQ(toasts.messages(), QStringList{u"Couldn\u2019t open the link."_s});
}

TEST_F(SettingsAboutModelTest, APackageChecksHereThenInstallsAfterTheWarning)
{
    server.answer("GET", "/releases/linux/latest.json", {500, "Internal Server Error", "text/plain", ""});
    auto container = makeContainer(InstallKind::msix);
    auto page = openPage(*container);

    // The task is kept unfinished so that the checking text, and a second tap during the check,
    // can be tried.
    auto tapping = page->runTapUpdate();
    EXPECT_EQ(page->updateSubtitle(), u"Checking for updates\u2026"_s);
    page->tapUpdate(); // ignored while checking
    syncWait(std::move(tapping));
    // A second request here would mean that the tap during the check was not ignored.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(page->updateSubtitle(), u"Couldn\u2019t check for updates. Click to retry."_s);

    // This manifest carries a package link, which turns the row's offer from download into
    // install.
    publish(R"({"build":120,"version":"1.5.0","msixUrl":"https://orvane.example/p.msix"})");
    syncWait(page->runTapUpdate());
    EXPECT_EQ(page->updateTitle(), u"Update available"_s);
    EXPECT_EQ(page->updateSubtitle(), u"Version 1.5.0 is available. Click to install."_s);

    // Read first so that the container has taken up the fake controller before its stage changes
    // and the page asks about it.
    container->read(captureControllerProvider);
    capture->setState(CaptureState().copyWith({.stage = CaptureStage::recording}));
    prompts->answerConfirm(false);
    syncWait(page->runTapUpdate());
    EXPECT_EQ(prompts->confirms().last().title, u"Recording in progress"_s);
    // Refusing the warning must leave the update controller untouched, still idle.
    EXPECT_EQ(container->read(autoUpdateControllerProvider).phase, AutoUpdatePhase::idle);

    // Confirmed: the update controller installs; without a host that fails into "available".
    prompts->answerConfirm(true);
    syncWait(page->runTapUpdate());
    EXPECT_EQ(container->read(autoUpdateControllerProvider).phase, AutoUpdatePhase::available);

    // The phase is set by hand, because without a host the install above never stays in it. The
    // event loop then has to run for the page to pick up the change.
    container->notifier(autoUpdateControllerProvider).setState(AutoUpdateState{}.withPhase(AutoUpdatePhase::installing));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->updateTitle(), u"Installing update\u2026"_s);
    EXPECT_EQ(page->updateSubtitle(), u"Orvane will restart automatically."_s);
    // The count is taken now because earlier taps have already made requests; only a new one would
    // be wrong.
    const int asked = int(server.requests().size());
    syncWait(page->runTapUpdate());
    EXPECT_EQ(server.requests().size(), asked) << "taps do nothing while installing";
}

TEST_F(SettingsAboutModelTest, AStoreCopyIsSentToTheStoreAndAReopenedPageStartsWithoutAResult)
{
    auto store = makeContainer(InstallKind::msixStore);
    auto page = openPage(*store);
    EXPECT_EQ(page->updateSubtitle(), u"Open the store to check for a newer version."_s);
    syncWait(page->runTapUpdate());
    EXPECT_EQ(opened, QStringList{u"ms-windows-store://downloadsandupdates"_s});
    // The store handles updates for this kind, so the tap opens its address without any check of
    // its own.
    EXPECT_TRUE(server.requests().isEmpty());

    publish(R"({"build":120,"version":"1.5.0","msixUrl":"https://orvane.example/p.msix"})");
    auto container = makeContainer(InstallKind::msix);
    auto first = openPage(*container);
    auto checking = first->runTapUpdate();
    // The page goes away while its check is still under way. The task must still be able to finish
    // without it, which the next line waits for.
    first.reset();
    syncWait(std::move(checking));
    auto again = openPage(*container);
    // The finished check found build 120, yet the new page starts with the plain text: a result
    // belongs to the page that asked and is not kept in the container for the next one.
    EXPECT_EQ(again->updateSubtitle(), u"Click to check for a newer version."_s);
}

} // namespace
} // namespace orvane::test
