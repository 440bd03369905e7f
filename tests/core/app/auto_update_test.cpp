// In-place updates: the clean-up of stale update folders, the start check per install kind, the
// host's install and its failure, the interruption warning, and the banner that shows it all.

#include "core/app/auto_update_controller.h"
#include "core/app/url_opener.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"
#include "features/library/auto_update_banner_model.h"
#include "router/pane_state.h"

#include "core/app/host_channel_fixture.h"
#include "support/fake_capture_controller.h"
#include "support/raw_http_server.h"
#include "support/sync_wait.h"
#include "support/ui/fake_prompts.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// The order of severity is recording, processing, editing, none. Open editors count only when the
// capture stage carries no risk itself: encoding with one editor gives processing, while done with
// three gives editing. The stages preparing, done and error add nothing of their own.
TEST(AutoUpdate, InterruptionRiskTakesTheWorstOfCaptureAndEditors)
{
    const struct {
        CaptureStage stage;
        int editors;
        UpdateInterruptionRisk risk;
    } cases[] = {
        {CaptureStage::recording, 2, UpdateInterruptionRisk::recording},
        {CaptureStage::encoding, 1, UpdateInterruptionRisk::processing},
        {CaptureStage::transcribing, 0, UpdateInterruptionRisk::processing},
        {CaptureStage::saving, 0, UpdateInterruptionRisk::processing},
        {CaptureStage::preparing, 1, UpdateInterruptionRisk::editing},
        {CaptureStage::done, 3, UpdateInterruptionRisk::editing},
        {CaptureStage::error, 0, UpdateInterruptionRisk::none},
        {CaptureStage::done, 0, UpdateInterruptionRisk::none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(updateInterruptionRisk(c.stage, c.editors), c.risk) << captureStageName(c.stage).toStdString();
}

TEST(AutoUpdate, StaleUpdateFoldersOfOursAreRemovedAndNothingElse)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QDir root(temp.path());
    // The nested folders and the file inside show that removal is recursive; deleting just an
    // empty folder would leave this one behind.
    ASSERT_TRUE(root.mkpath(u"orvane-update-1/inner/deeper"_s));
    QFile inner(root.filePath(u"orvane-update-1/inner/deeper/package.msix"_s));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.close();
    ASSERT_TRUE(root.mkpath(u"orvane-update-2"_s));
    ASSERT_TRUE(root.mkpath(u"elsewhere/keep"_s));
    // The link's name matches the prefix and its target holds a folder, so a recursive removal
    // that went through the link would show as a missing elsewhere/keep.
    ASSERT_TRUE(QFile::link(root.filePath(u"elsewhere"_s), root.filePath(u"orvane-update-link"_s)));
    QFile file(root.filePath(u"orvane-update-file"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // This name has an "s" where the prefix has its last hyphen, so it must not match
    // "orvane-update-".
    ASSERT_TRUE(root.mkpath(u"orvane-updates"_s));

    AutoUpdateController::cleanStaleStaging(temp.path());
    EXPECT_FALSE(root.exists(u"orvane-update-1"_s));
    EXPECT_FALSE(root.exists(u"orvane-update-2"_s));
    EXPECT_TRUE(QFileInfo(root.filePath(u"orvane-update-link"_s)).isSymLink()) << "a link is never followed or removed";
    EXPECT_TRUE(root.exists(u"elsewhere/keep"_s));
    EXPECT_TRUE(root.exists(u"orvane-update-file"_s));
    EXPECT_TRUE(root.exists(u"orvane-updates"_s));

    // A folder that cannot be listed ends the clean-up silently.
    AutoUpdateController::cleanStaleStaging(temp.path() + u"/missing"_s);
    AutoUpdateController::cleanStaleStaging(QString());
}

// Fixture for the update controller: a local HTTP server plays the release host, the inherited
// channel plays the platform host, and fakes stand in for prompts, capture and the URL opener. A
// test publishes a manifest or scripts an answer, builds a container and drives the controller
// taken from it.
class AutoUpdateControllerTest : public HostChannelTest
{
protected:
    void SetUp() override
    {
        HostChannelTest::SetUp();
        ASSERT_TRUE(staging.isValid());
    }

    /// A container over the release host whose copy is of `kind`.
    std::unique_ptr<ProviderContainer> makeContainer(InstallKind kind)
    {
        UpdateServiceEnvironment environment;
        environment.installKind = [kind] { return kind; };
        // The running copy is build 112, so a manifest with build 120 is an update and one with
        // build 100 is not.
        environment.version = []() -> QCoro::Task<VersionRecord> { co_return VersionRecord{u"1.4.0"_s, u"112"_s}; };
        auto service = std::make_shared<UpdateService>(environment);
        // The fakes are shared with the fixture, so a test can change the capture stage or script
        // a prompt after the container is built, and containers built in the same test see the
        // same fakes.
        auto container = std::make_unique<ProviderContainer>(std::vector<Override>{
            updateServiceProvider.overrideWithValue(service),
            updateStagingParentProvider.overrideWithValue(staging.path()),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            captureControllerProvider.overrideWith([capture = capture] { return std::shared_ptr<CaptureController>(capture); }),
            urlOpenerProvider.overrideWithValue(UrlOpener([this](const QUrl &url) {
                // Records the address and reports success without opening anything. The lambda
                // holds the fixture's this pointer, so the container must not outlive the fixture.
                opened.append(url.toString());
                return true;
            })),
        });
        return container;
    }
    void publish(const QByteArray &manifest)
    {
        server.answer("GET", "/releases/linux/latest.json", {200, "OK", "application/json", manifest});
    }

    QTemporaryDir staging;
    RawHttpServer server;
    // Must stay below server: members are initialised in the order they are declared, and this one
    // needs the server's origin. Destruction runs the other way round, so the override ends before
    // the server does.
    UpdateHostsOverride hosts{server.origin(), std::nullopt};
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<FakeCaptureController> capture = std::make_shared<FakeCaptureController>();
    // Addresses passed to the fake URL opener, oldest first.
    QStringList opened;
};

TEST_F(AutoUpdateControllerTest, StartChecksOnlyOnADirectlyDownloadedPackageAndOnlyOnce)
{
    publish(R"({"build":120,"version":"1.5.0","url":"https://orvane.example/dl","msixUrl":"https://orvane.example/p.msix"})");
    QDir(staging.path()).mkpath(u"orvane-update-old"_s);

    // The portable copy is tried first, while the request list is still empty. It removes the old
    // folder but sends nothing, although a newer build is published, so the single request counted
    // at the end belongs to the package copy.
    auto portable = makeContainer(InstallKind::portable);
    syncWait(portable->notifier(autoUpdateControllerProvider).start());
    EXPECT_FALSE(QDir(staging.path()).exists(u"orvane-update-old"_s)) << "every kind cleans up";
    EXPECT_EQ(portable->read(autoUpdateControllerProvider), AutoUpdateState{});
    EXPECT_TRUE(server.requests().isEmpty());

    auto package = makeContainer(InstallKind::msix);
    auto &updates = package->notifier(autoUpdateControllerProvider);
    syncWait(updates.start());
    EXPECT_EQ(package->read(autoUpdateControllerProvider),
              (AutoUpdateState{AutoUpdatePhase::readyRestart, u"1.5.0"_s, u"https://orvane.example/dl"_s,
                               u"https://orvane.example/p.msix"_s}));
    // Dismissing returns the state to idle. If the second start checked again, it would show both
    // as a second request and as a state back at readyRestart.
    updates.dismiss();
    syncWait(updates.start());
    EXPECT_EQ(server.requests().size(), 1) << "start runs once per run";
    EXPECT_EQ(package->read(autoUpdateControllerProvider), AutoUpdateState{});
}

TEST_F(AutoUpdateControllerTest, ANewerReleaseWithoutAnHttpsPackageShowsNoBanner)
{
    // The first manifest has no package address, the second has one that is plain http, and the
    // third has a good address but build 100, which is older than the running 112.
    for (const QByteArray &manifest : {QByteArray(R"({"build":120,"version":"1.5.0","url":"https://orvane.example/dl"})"),
                                       QByteArray(R"({"build":120,"msixUrl":"http://orvane.example/p.msix"})"),
                                       QByteArray(R"({"build":100,"msixUrl":"https://orvane.example/p.msix"})")}) {
        publish(manifest);
        // A new container gives a new controller. With a shared one, start would do its check for
        // the first manifest and skip the other two.
        auto package = makeContainer(InstallKind::msix);
        syncWait(package->notifier(autoUpdateControllerProvider).start());
        EXPECT_EQ(package->read(autoUpdateControllerProvider).phase, AutoUpdatePhase::idle) << manifest.constData();
    }
}

TEST_F(AutoUpdateControllerTest, TheHostInstallsThePackageAndAFailureOffersTheDownload)
{
    auto container = makeContainer(InstallKind::msix);
    auto &updates = container->notifier(autoUpdateControllerProvider);
    // Passed straight to applyManualCheck, so this test needs no manifest on the server.
    const UpdateResult release{UpdateState::available, u"1.5.0"_s, u"https://orvane.example/dl"_s,
                               u"https://orvane.example/p.msix"_s, 120};

    // Success: the app stays installing until the host ends it.
    answerWith(AutoUpdateController::channelName(), QVariant());
    // An empty answer without an error counts as success. The host gets just the package address,
    // and the phase stays at installing because nothing in this process reports the end of the
    // installation.
    syncWait(updates.applyManualCheck(release));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).method, u"applyPackageUpdate"_s);
    EXPECT_EQ(calls.at(0).arguments.toMap(), (QVariantMap{{u"uri"_s, u"https://orvane.example/p.msix"_s}}));
    EXPECT_EQ(container->read(autoUpdateControllerProvider).phase, AutoUpdatePhase::installing);

    // The Linux host answers with an error; without a host there is no handler at all.
    failWith(AutoUpdateController::channelName());
    // A failure moves the phase from installing to available and keeps the version and both
    // addresses, which openDownload needs below.
    syncWait(updates.applyManualCheck(release));
    EXPECT_EQ(container->read(autoUpdateControllerProvider),
              (AutoUpdateState{AutoUpdatePhase::available, u"1.5.0"_s, u"https://orvane.example/dl"_s,
                               u"https://orvane.example/p.msix"_s}));
    AppMessenger::set(nullptr);
    syncWait(updates.applyManualCheck(release));
    EXPECT_EQ(container->read(autoUpdateControllerProvider).phase, AutoUpdatePhase::available);

    // Both addresses are https here, and the package address is preferred to the download page.
    EXPECT_TRUE(syncWait(updates.openDownload()));
    EXPECT_EQ(opened, QStringList{u"https://orvane.example/p.msix"_s});

    // A result without a package address changes nothing.
    updates.dismiss();
    syncWait(updates.applyManualCheck({UpdateState::available, u"1.5.0"_s, u"https://orvane.example/dl"_s, {}, 120}));
    EXPECT_EQ(container->read(autoUpdateControllerProvider), AutoUpdateState{});
}

TEST_F(AutoUpdateControllerTest, OnlyHttpsDownloadAddressesAreOpened)
{
    auto container = makeContainer(InstallKind::portable);
    auto &updates = container->notifier(autoUpdateControllerProvider);
    // Neither address is https, so openDownload returns false and the opener is not called.
    updates.setState({AutoUpdatePhase::available, u"1.5.0"_s, u"http://orvane.example/dl"_s, u"file:///tmp/p.msix"_s});
    EXPECT_FALSE(syncWait(updates.openDownload()));
    // The package address is unusable but the page address is https, so openDownload falls back to
    // the page. That makes it the single entry in opened.
    updates.setState({AutoUpdatePhase::available, u"1.5.0"_s, u"https://orvane.example/dl"_s, u"javascript:alert(1)"_s});
    EXPECT_TRUE(syncWait(updates.openDownload()));
    EXPECT_EQ(opened, QStringList{u"https://orvane.example/dl"_s});
}

TEST_F(AutoUpdateControllerTest, TheWarningNamesWhatAnUpdateWouldCutShort)
{
    auto container = makeContainer(InstallKind::msix);
    // With the fake capture in its starting state and no editor open, the answer is yes without
    // asking.
    EXPECT_TRUE(syncWait(confirmUpdateInterruption(*container)));
    EXPECT_TRUE(prompts->confirms().isEmpty()) << "nothing at risk: no dialog";

    const struct {
        CaptureStage stage;
        int editors;
        QString title;
        QString message;
    } cases[] = {
        {CaptureStage::recording, 0, u"Recording in progress"_s,
         u"Updating restarts Orvane, which will stop the recording \u2014 audio captured so far may be lost."_s},
        {CaptureStage::structuring, 0, u"A note is still processing"_s,
         u"Orvane is still turning a capture into a note. Updating restarts the app, and the note may be lost or incomplete."_s},
        {CaptureStage::done, 1, u"A note is open for editing"_s,
         u"Updating restarts Orvane \u2014 unsaved changes in the open editor will be lost."_s},
    };
    // Every case is asked twice: a dialog closed without an answer counts as a refusal, and a
    // confirmed one lets the update go on. The prompts pile up over the loop, so the texts are
    // checked on the last one.
    for (const auto &c : cases) {
        capture->setState(CaptureState().copyWith({.stage = c.stage}));
        container->notifier(openEditorsProvider).setState(c.editors);
        prompts->answerConfirm(std::nullopt);
        EXPECT_FALSE(syncWait(confirmUpdateInterruption(*container)));
        prompts->answerConfirm(true);
        EXPECT_TRUE(syncWait(confirmUpdateInterruption(*container)));
        const ConfirmPrompt asked = prompts->confirms().last();
        EXPECT_EQ(asked.title, c.title);
        EXPECT_EQ(asked.message, c.message);
        EXPECT_EQ(asked.confirmLabel, u"Update anyway"_s);
        EXPECT_EQ(asked.cancelLabel, u"Cancel"_s);
        EXPECT_TRUE(asked.destructive);
    }
}

TEST(AutoUpdate, BannerFollowsThePhase)
{
    const auto state = [](AutoUpdatePhase phase, std::optional<QString> version) {
        return AutoUpdateState{phase, std::move(version), u"https://x.org/dl"_s, u"https://x.org/p"_s};
    };
    // The idle phase gives the empty view even when a version and addresses are present, so the
    // phase alone decides whether the banner shows.
    EXPECT_EQ(autoUpdateBannerView(state(AutoUpdatePhase::idle, u"1.5.0"_s)), AutoUpdateBannerView{});
    EXPECT_EQ(autoUpdateBannerView(state(AutoUpdatePhase::readyRestart, u"1.5.0"_s)),
              (AutoUpdateBannerView{true, u"Update available (1.5.0)"_s, u"Restart to update"_s, true, false}));
    // Without a version the brackets go as well, so the text does not end in an empty "()".
    EXPECT_EQ(autoUpdateBannerView(state(AutoUpdatePhase::readyRestart, std::nullopt)).message, u"Update available"_s);
    // While installing there is no action label, and the version is left out of the message
    // although it is known.
    EXPECT_EQ(autoUpdateBannerView(state(AutoUpdatePhase::installing, u"1.5.0"_s)),
              (AutoUpdateBannerView{true, u"Installing update\u2026"_s, QString(), false, true}));
    EXPECT_EQ(autoUpdateBannerView(state(AutoUpdatePhase::available, u"1.5.0"_s)),
              (AutoUpdateBannerView{true, u"Newer version available (1.5.0)"_s, u"Download"_s, true, false}));
    EXPECT_EQ(autoUpdateBannerView(state(AutoUpdatePhase::available, std::nullopt)).message,
              u"Newer version available"_s);
}

TEST_F(AutoUpdateControllerTest, BannerRestartWarnsWhileRecordingAndGoesStraightOnOtherwise)
{
    auto container = makeContainer(InstallKind::msix);
    auto &updates = container->notifier(autoUpdateControllerProvider);
    const AutoUpdateState ready{AutoUpdatePhase::readyRestart, u"1.5.0"_s, u"https://orvane.example/dl"_s,
                                u"https://orvane.example/p.msix"_s};
    // The state is set before the banner starts, so the label checked below shows that start picks
    // up a state that already exists.
    updates.setState(ready);
    AutoUpdateBannerModel banner;
    banner.start(*container);
    // Attached after start, so it counts the changes made by the actions below: ready to
    // installing, then installing to available, hence at least two.
    QSignalSpy changed(&banner, &AutoUpdateBannerModel::viewChanged);
    EXPECT_EQ(banner.actionLabel(), u"Restart to update"_s);

    container->read(captureControllerProvider);
    capture->setState(CaptureState().copyWith({.stage = CaptureStage::recording}));
    // The refusal must stop the action before the host is called, which is why both the state and
    // the empty call list are checked.
    prompts->answerConfirm(false);
    syncWait(banner.runAct());
    EXPECT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Recording in progress"_s);
    EXPECT_EQ(container->read(autoUpdateControllerProvider), ready) << "cancelled: still ready";
    EXPECT_TRUE(calls.isEmpty());

    capture->setState(CaptureState());
    // The failing host lets one click run the whole path: no warning, one host call, then the fall
    // back to the available phase with its download label.
    failWith(AutoUpdateController::channelName());
    syncWait(banner.runAct());
    EXPECT_EQ(prompts->confirms().size(), 1) << "nothing at risk: no dialog";
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(banner.message(), u"Newer version available (1.5.0)"_s);
    EXPECT_EQ(banner.actionLabel(), u"Download"_s);
    EXPECT_GE(changed.size(), 2);

    // The same action now opens the download instead of calling the host, because what it does
    // follows the phase.
    syncWait(banner.runAct());
    EXPECT_EQ(opened, QStringList{u"https://orvane.example/p.msix"_s});
    banner.dismiss();
    EXPECT_FALSE(banner.shown());
}

} // namespace
} // namespace orvane::test
