// The application root: its layers, the tasks after the first frame and on re-activation, the
// graphics-processor listing 2 s after it starts, and the transitions its duties react to.

#include "app/orvane_app_controller.h"
#include "core/app/asr_gpu_service.h"
#include "core/app/preferences_provider.h"
#include "core/app/pro_cloud_controller.h"
#include "core/app/recording_service.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_layout.h"
#include "support/sync_wait.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/test_clock.h"
#include "support/ui/toast_recorder.h"

#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Preferences that say the user fell back to the device in an earlier month.
std::shared_ptr<InMemoryPreferences> staleFallback()
{
    // A set flag with a month long past is the state in which the allowance check finds a reset
    // due: it shows the reset toast and turns the flag back to false. Each call builds a new
    // store, so a test can change its preferences without touching another's.
    auto preferences = std::make_shared<InMemoryPreferences>();
    preferences->setBool(QString::fromUtf16(ProCloudKeys::localUntilReset), true);
    preferences->setString(QString::fromUtf16(ProCloudKeys::fallbackMonth), u"2001-01"_s);
    return preferences;
}

TEST(AppFrame, TheLayersLieInTheirOrderWithTheUiHostInTheOverlay)
{
    QmlHarness ui;
    ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
    QQuickItem *routes = ui.find(u"rootStack"_s);
    ASSERT_NE(routes, nullptr);
    QStringList layers;
    // The comparison below is ordered, so a layer that is added, renamed or moved among its
    // siblings fails the test. Siblings with equal z paint in child order, so a later name lies
    // above an earlier one.
    for (QQuickItem *layer : routes->parentItem()->childItems())
        layers << layer->objectName();
    EXPECT_EQ(layers, (QStringList{u"rootStack"_s, u"overlayLayer"_s, u"captureMiniBarLayer"_s, u"dbRecoveryGate"_s,
                                   u"bootSplash"_s, u"windowChrome"_s}));
    EXPECT_EQ(routes->parentItem()->parentItem()->objectName(), u"desktopShortcuts"_s) << "the shortcuts wrap all";
    EXPECT_EQ(QQmlProperty::read(routes, u"pageTopInset"_s).toReal(), 48.0);

    QQuickItem *overlay = ui.find(u"overlayLayer"_s);
    QQuickItem *uiHost = ui.find(u"uiHost"_s);
    ASSERT_NE(uiHost, nullptr);
    EXPECT_EQ(uiHost->parentItem(), overlay);
    ASSERT_NE(PromptService::current(), nullptr);
    EXPECT_EQ(PromptService::current()->overlay(), uiHost);
    EXPECT_EQ(ui.find(u"toastHost"_s)->parentItem(), overlay);
}

TEST(AppFrame, TheFirstFrameChecksTheCloudAllowance)
{
    // Created before the harness, so the recorder already listens when the root loads and its
    // first frame triggers the check.
    ToastRecorder toasts;
    const auto preferences = staleFallback();
    QmlHarness ui({preferencesProvider.overrideWithValue(preferences)});
    ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
    // No TestClock is installed here, so the first frame comes in real time and the toast has to
    // be awaited.
    ASSERT_TRUE(waitUntil([&] { return !toasts.shown().isEmpty(); }));
    EXPECT_EQ(toasts.messages(), QStringList{OrvaneAppController::allowanceResetMessage()});
    // staleFallback() set this flag to true. The check must clear it as well as tell the user, or
    // the same reset would be announced again.
    EXPECT_EQ(preferences->getBool(QString::fromUtf16(ProCloudKeys::localUntilReset)), false);
}

// Drives OrvaneAppController without a QML view: a test starts a root on the shared container,
// calls its events by hand, moves the clock and then reads the log, the toasts or the listing
// count. The roots are locals of the test bodies, so they are gone before the members that their
// duties write to. The preferences must stay declared ahead of the container, whose initialiser
// reads them.
class AppFrameController : public ::testing::Test
{
protected:
    // The host is built in C++, so the call that a QML engine makes at the end of creation is made
    // by hand.
    void SetUp() override { host.componentComplete(); }

    /// Duties that write what they do into `log`.
    OrvaneAppDuties recordingDuties()
    {
        OrvaneAppDuties duties;
        // The empty vector means that no provider is kept alive; the log entry alone shows that
        // the duty ran.
        duties.keepAlive = [this](ProviderContainer &) {
            log << u"keep alive"_s;
            return std::vector<Subscription>{};
        };
        duties.stopSyncAndRecordingBackup = [this](ProviderContainer &) { log << u"stop sync, recording backup"_s; };
        duties.stopImageBackup = [this](ProviderContainer &) { log << u"stop image backup"_s; };
        duties.openMergeDialog = [this](ProviderContainer &) { log << u"merge dialog"_s; };
        duties.startAutoUpdate = [this](ProviderContainer &) { log << u"auto update"_s; };
        duties.checkUpdateNudge = [this](ProviderContainer &) { log << u"update nudge"_s; };
        return duties;
    }

    TestClock clock;
    ToastService host; // the app-wide toast host
    ToastRecorder toasts;
    std::shared_ptr<InMemoryPreferences> preferences = staleFallback();
    int listings = 0;
    ProviderContainer container{{
        preferencesProvider.overrideWithValue(preferences),
        asrGpusProvider.overrideWith([this](Ref &) -> QCoro::Task<QList<AsrGpu>> {
            // Counts runs of the provider's body rather than reads, and the empty list keeps real
            // hardware out of the test.
            ++listings;
            co_return QList<AsrGpu>{};
        }),
    }};
    QStringList log;
};

TEST_F(AppFrameController, GraphicsProcessorsAreListed2sAfterTheStartAndNeverAfterTheRootWent)
{
    {
        OrvaneAppController root;
        root.start(container, {});
        // 1999 ms and then 1 ms pin the delay to exactly 2000 ms: a shorter one fails the first
        // check, a longer one the second.
        clock.advance(1999ms);
        EXPECT_EQ(listings, 0);
        clock.advance(1ms);
        EXPECT_EQ(listings, 1);
    }
    // A fresh container, because the first already holds a finished listing and could answer from
    // it without running the body, which would leave the count at 1 for the wrong reason.
    ProviderContainer another({asrGpusProvider.overrideWith([this](Ref &) -> QCoro::Task<QList<AsrGpu>> {
        ++listings;
        co_return QList<AsrGpu>{};
    })});
    {
        OrvaneAppController root;
        root.start(another, {});
        // The root goes at 1000 ms, halfway through its delay, while the container lives on, so
        // only the end of the root can cancel the listing.
        clock.advance(1000ms);
    }
    // This takes the clock to 6000 ms after the second start, well past the 2000 ms mark, and the
    // count is still the 1 of the first root.
    clock.advance(5000ms);
    EXPECT_EQ(listings, 1);
}

TEST_F(AppFrameController, AfterTheFirstFrameTheAllowanceCheckThenTheUpdateTasksRunOnce)
{
    OrvaneAppController root;
    root.start(container, recordingDuties());
    // Keeping providers alive happens inside start() itself, before the clock has moved or a frame
    // is drawn.
    EXPECT_EQ(log, QStringList{u"keep alive"_s});
    clock.settle();
    EXPECT_TRUE(toasts.shown().isEmpty()) << "nothing before the first frame";

    root.firstFrameDrawn();
    // The second call must add nothing: the log below holds each update task once and the recorder
    // one toast.
    root.firstFrameDrawn();
    clock.settle();
    EXPECT_EQ(log, (QStringList{u"keep alive"_s, u"auto update"_s, u"update nudge"_s}));
    EXPECT_EQ(toasts.messages(), QStringList{OrvaneAppController::allowanceResetMessage()});
    EXPECT_EQ(toasts.last().duration, kToastDefaultDuration);
}

TEST_F(AppFrameController, BecomingActiveAgainChecksTheAllowanceAgain)
{
    OrvaneAppController root;
    root.start(container, {});
    // Puts the root in the active state from the outset, so that the repeated Active further down
    // is no change.
    root.applicationStateChanged(Qt::ApplicationActive);
    root.firstFrameDrawn();
    clock.settle();
    ASSERT_EQ(toasts.shown().size(), 1);

    // A month later the fallback was engaged again; the app comes back to the front.
    preferences->setBool(QString::fromUtf16(ProCloudKeys::localUntilReset), true);
    // Another past month, and the flag is set again, so a reset is due from here on. Whether a
    // toast follows now depends on the state changes alone.
    preferences->setString(QString::fromUtf16(ProCloudKeys::fallbackMonth), u"2001-02"_s);
    root.applicationStateChanged(Qt::ApplicationActive);
    clock.settle();
    EXPECT_EQ(toasts.shown().size(), 1) << "still active: no return";
    // Leaving and coming back is the transition that counts; the total of toasts goes from 1 to 2.
    root.applicationStateChanged(Qt::ApplicationInactive);
    root.applicationStateChanged(Qt::ApplicationActive);
    clock.settle();
    EXPECT_EQ(toasts.shown().size(), 2);
    // Nothing due: no toast.
    root.applicationStateChanged(Qt::ApplicationInactive);
    // The same transition as before, but the previous return has already cleared the flag, so the
    // check finds nothing due.
    root.applicationStateChanged(Qt::ApplicationActive);
    clock.settle();
    EXPECT_EQ(toasts.shown().size(), 2);
}

TEST_F(AppFrameController, OnlyLeavingTheSignedInStateStopsSyncAndTheBackupsAndOnlyARisingPromptOpensTheMerge)
{
    OrvaneAppController root;
    root.start(container, recordingDuties());
    // Drops the "keep alive" entry that start() wrote, so the log holds just what the transitions
    // cause.
    log.clear();
    // The arguments are the state before and the state after. Signing in and the two unchanged
    // pairs do nothing; of the four pairs only true to false stops the duties.
    root.signedInChanged(false, true);
    root.signedInChanged(true, true);
    root.signedInChanged(false, false);
    EXPECT_TRUE(log.isEmpty());
    root.signedInChanged(true, false);
    EXPECT_EQ(log, (QStringList{u"stop sync, recording backup"_s, u"stop image backup"_s}));

    log.clear();
    // Here the opposite edge acts: a prompt that stays or goes away is ignored, and false to true
    // opens the dialog.
    root.mergePromptChanged(true, true);
    root.mergePromptChanged(true, false);
    EXPECT_TRUE(log.isEmpty());
    root.mergePromptChanged(false, true);
    EXPECT_EQ(log, QStringList{u"merge dialog"_s});
}

TEST(AppFrameOpenCapture, TheNotificationReopensTheCaptureWhereTheLayoutShowsIt)
{
    struct Case {
        const char *name;
        bool captureShown;
        bool expanded;
        QStringList navigation;
        bool inPane;
    };
    // A capture that shows already wins over the layout, so the first two rows expect no action
    // whatever the width. Otherwise the layout decides: expanded fills the pane request, narrow
    // pushes the route.
    const QList<Case> cases{
        {"the capture screen shows already", true, false, {}, false},
        {"the capture pane shows already", true, true, {}, false},
        {"two-pane layout", false, true, {}, true},
        {"one-pane layout", false, false, {u"push /capture?reopen=1"_s}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto router = std::make_shared<RecordingRouter>();
        ProviderContainer container({routerProvider.overrideWithValue(std::shared_ptr<Router>(router))});
        container.notifier(captureScreenActiveProvider).setState(c.captureShown);
        OrvaneAppDuties duties;
        duties.isExpanded = [&c](ProviderContainer &) { return c.expanded; };
        {
            OrvaneAppController root;
            root.start(container, duties);
            // Calling an empty std::function throws, so the test stops here if start() has not
            // installed the hook.
            ASSERT_TRUE(RecordingService::onOpenCapture);
            RecordingService::onOpenCapture();
        }
        EXPECT_FALSE(RecordingService::onOpenCapture) << "the hook goes with the root";
        EXPECT_EQ(router->calls(), c.navigation);
        // The request lives in the container, so it can still be read after the root has gone.
        const auto request = container.read(captureInPaneProvider);
        EXPECT_EQ(request.has_value(), c.inPane);
        if (request) {
            EXPECT_TRUE(request->reopen);
            EXPECT_FALSE(request->target.has_value());
        }
    }
    RecordingService::resetForTesting();
}

TEST(AppFrameOpenCapture, TheStandardLayoutFollowsTheWindowWidth)
{
    ProviderContainer container;
    // Copies the function out of the temporary duties; the container it judges is passed with each
    // call.
    const auto expanded = OrvaneAppDuties::standard().isExpanded;
    // 839 and 840 lie on either side of the breakpoint, which itself counts as expanded.
    container.notifier(windowWidthProvider).setState(839);
    EXPECT_FALSE(expanded(container));
    container.notifier(windowWidthProvider).setState(840);
    EXPECT_TRUE(expanded(container));
}

} // namespace
