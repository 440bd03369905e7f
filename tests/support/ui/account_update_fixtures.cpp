/*
 * Puts the demo library into signed-in, update and feedback states without real syncing or a real
 * release host. Provider overrides and preferences are set while a fixture runs, before the
 * interface loads; controller states are set afterwards, in the `afterLoad` callback, because they
 * need the live container. The signed-in scenes share one helper, which takes the settings pane to
 * open and an optional last step. Each callback runs the one it replaced first.
 */
#include "support/ui/account_update_fixtures.h"

#include "core/app/auto_update_controller.h"
#include "core/app/update_nudge_controller.h"
#include "core/app/update_service.h"
#include "core/sync/account_controller.h"
#include "core/sync/account_service_url_provider.h"
#include "core/sync/attachment_backup_controller.h"
#include "core/sync/audio_backup_controller.h"
#include "core/sync/sync_controller.h"
#include "platform/time/clock.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include "support/raw_http_server.h"
#include "support/sync_wait.h"
#include "support/ui/qml_harness.h"

#include <QTest>

namespace orvane::test {

namespace {

// Controllers that publish what the fixture sets and start nothing.
class StillSync final : public SyncController
{
public:
    // Returns a default status and starts no work; the status the scene shows is set later through
    // the notifier, and nothing in this class changes it afterwards. The two backup classes below
    // work the same way.
    SyncStatus build(Ref &) override { return {}; }
};
class StillAudioBackup final : public AudioBackupController
{
public:
    AudioBackupStatus build(Ref &) override { return {}; }
};
class StillImageBackup final : public AttachmentBackupController
{
public:
    AttachmentBackupStatus build(Ref &) override { return {}; }
};

// Opens `pane` in the settings pane when the scene shows "/settings" in the two-pane layout.
void showPaneOnSettings(QmlHarness &ui, SettingsPane pane)
{
    ProviderContainer &container = ui.container();
    // Outside the two-pane settings layout this leaves the scene on its own route and skips the
    // wait, so callers can call it unconditionally.
    if (container.read(routerProvider)->location() != u"/settings" || !isExpanded(container))
        return;
    container.notifier(settingsPaneProvider).open(pane);
    QTest::qWait(500);
    ui.settle();
}

// The demo signed in as maya@example.org, with sync and the backups standing still and the
// account service on a closed port of 127.0.0.1 (settings sync fails silently there).
void signedInDemo(UiFixtureContext &context, const UiFixture &demo, SettingsPane pane,
                  std::function<void(QmlHarness &)> then)
{
    demo(context);
    context.overrides.push_back(accountServiceUrlProvider.overrideWithValue(QStringLiteral("http://127.0.0.1:9/orvane")));
    context.overrides.push_back(syncControllerProvider.overrideWith([] { return std::make_shared<StillSync>(); }));
    context.overrides.push_back(
        audioBackupControllerProvider.overrideWith([] { return std::make_shared<StillAudioBackup>(); }));
    context.overrides.push_back(
        attachmentBackupControllerProvider.overrideWith([] { return std::make_shared<StillImageBackup>(); }));
    // `opened` is captured before the assignment replaces `afterLoad`, which keeps the demo's own
    // step in the chain.
    context.afterLoad = [opened = context.afterLoad, pane, then = std::move(then)](QmlHarness &ui) {
        opened(ui);
        ProviderContainer &container = ui.container();
        container.notifier(accountControllerProvider).setState(AccountState::signedInState(QStringLiteral("maya@example.org")));
        const qint64 now = Clock::current().nowMicros();
        // The time is in microseconds: 2 * 60 * 1000000 puts the last sync 120000000 µs, or two
        // minutes, before the current clock's reading.
        container.notifier(syncControllerProvider).setState({SyncPhase::idle, now - 2 * 60 * qint64(1000000)});
        container.notifier(audioBackupControllerProvider).setState({AudioBackupPhase::idle});
        container.notifier(attachmentBackupControllerProvider).setState({AttachmentBackupPhase::working});
        showPaneOnSettings(ui, pane);
        // An empty `std::function` throws when called, and the plain signed-in fixture passes one.
        // The step runs after the pane has opened so that it can find the pane's items.
        if (then)
            then(ui);
        ui.settle();
    };
}

} // namespace

void accountSignedInFixture(UiFixtureContext &context, const UiFixture &demo)
{
    signedInDemo(context, demo, SettingsPane::account, {});
}

void updateReadyFixture(UiFixtureContext &context, const UiFixture &demo)
{
    demo(context);
    context.afterLoad = [opened = context.afterLoad](QmlHarness &ui) {
        opened(ui);
        // Sets the finished state directly, so no check or download has to run for the banner to
        // appear.
        ui.container().notifier(autoUpdateControllerProvider)
            .setState({AutoUpdatePhase::readyRestart, QStringLiteral("1.5.0"), QStringLiteral("https://orvane.example/dl"),
                       QStringLiteral("https://orvane.example/orvane-1.5.0.msix")});
        QTest::qWait(300);
        ui.settle();
    };
}

void aboutPortableAvailableFixture(UiFixtureContext &context, const UiFixture &demo)
{
    demo(context);
    // A release host on 127.0.0.1 for the launch check, alive for the rest of the process.
    static RawHttpServer releases;
    // Built after `releases` because it needs that server's origin, and, being static too,
    // destroyed before it. Both are made once, on the first call, and outlive the callback without
    // being captured.
    static UpdateHostsOverride hosts{releases.origin(), QStringLiteral("https://orvane.example")};
    // The build number here has to equal the one stored in the preferences below: 120 in both
    // places marks this release as already offered.
    releases.answer("GET", "/releases/linux/latest.json",
                    {200, "OK", "application/json",
                     R"({"build":120,"version":"1.5.0","url":"https://orvane.example/orvane-1.5.0.tar.gz"})"});
    // An earlier launch offered that build with its toast.
    context.preferences->setInt(UpdateNudgeController::offeredBuildKey(), 120);
    context.afterLoad = [opened = context.afterLoad](QmlHarness &ui) {
        opened(ui);
        ProviderContainer &container = ui.container();
        // The launch check answers asynchronously, so the pane opens only once the news dot is
        // set. The result is ignored: if the wait runs out, the scene is shown without the dot.
        waitUntil([&] { return container.read(updateNudgeControllerProvider).pip; });
        showPaneOnSettings(ui, SettingsPane::about);
        QTest::qWait(300);
        ui.settle();
    };
}

void feedbackFixture(UiFixtureContext &context, const UiFixture &demo)
{
    signedInDemo(context, demo, SettingsPane::feedback, [](QmlHarness &ui) {
        // Each item is looked up separately and skipped when absent, as happens when the feedback
        // page is not on screen.
        if (QQuickItem *message = ui.find(QStringLiteral("feedbackMessage"))) {
            message->setProperty("text", QStringLiteral("The recording orb stopped moving after about ten minutes, "
                                                        "although the timer kept counting. The note came out fine."));
        }
        // Invoked by name as the control itself would report a choice, so the page's handlers run;
        // writing a property on the control might not reach them.
        if (QQuickItem *category = ui.find(QStringLiteral("feedbackCategory")))
            QMetaObject::invokeMethod(category, "changed", Q_ARG(int, 0));
        if (QQuickItem *tick = ui.find(QStringLiteral("feedbackAttachLog")))
            QMetaObject::invokeMethod(tick, "clicked");
    });
}

} // namespace orvane::test
