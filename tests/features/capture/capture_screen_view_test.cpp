// The capture screen's QML: each control reaches the capture, and the error view replaces the
// stage column.

#include "features/capture/capture_providers.h"
#include "router/app_router.h"

#include "support/fake_capture_controller.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/ui/qml_harness.h"

#include <QCoreApplication>
#include <QQmlProperty>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

void settle()
{
    // Handling one event may post the next, so several rounds are needed for clicks and state
    // changes to reach both the capture and the items.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// An item that is not found counts as hidden, and one inside a hidden parent is not visible
// either. A check for false therefore also passes when the name does not exist.
bool shown(QmlHarness &ui, const QString &name)
{
    QQuickItem *item = ui.find(name);
    return item && item->isVisible();
}

} // namespace

TEST(CaptureScreenView, TheControlsReachTheCaptureAndTheErrorViewReplacesTheStages)
{
    // The 125 seconds appear as 02:05, and the microphone label is set for the chip checked below.
    auto capture = std::make_shared<FakeCaptureController>(
        CaptureState().copyWith({.stage = CaptureStage::recording, .elapsed = 125s, .activeMicLabel = u"Desk"_s}));
    const auto fake = [capture] { return std::shared_ptr<CaptureController>(capture); };
    QmlHarness ui({captureControllerProvider.overrideWith(fake)}, QSize(900, 800));
    // Loaded as a pane, so the component works without a route or a page around it.
    ASSERT_TRUE(ui.loadFile(QUrl(u"qrc:/Orvane/features/capture/CaptureScreen.qml"_s), {{u"inPane"_s, true}}))
        << ui.errors().toStdString();
    settle();

    EXPECT_EQ(QQmlProperty::read(ui.find(u"stageHeader"_s), u"text"_s).toString(), u"RECORDING"_s);
    EXPECT_EQ(QQmlProperty::read(ui.find(u"elapsed"_s), u"text"_s).toString(), u"02:05"_s);
    EXPECT_TRUE(shown(ui, u"micChip"_s));
    EXPECT_TRUE(shown(ui, u"orb"_s));
    EXPECT_FALSE(shown(ui, u"discardPill"_s));
    ui.click(u"pauseButton"_s);
    ui.click(u"stopButton"_s);
    ui.click(u"saveLater"_s);
    settle();
    EXPECT_EQ(capture->calls, (QStringList{u"pause"_s, u"stop"_s, u"deferProcessing"_s}));

    // Built from a default state and not from the current one, so it carries no error text and the
    // view shows its general message.
    capture->setState(CaptureState().copyWith({.stage = CaptureStage::error}));
    settle();
    EXPECT_FALSE(shown(ui, u"stageColumn"_s));
    EXPECT_TRUE(shown(ui, u"captureError"_s));
    EXPECT_EQ(QQmlProperty::read(ui.find(u"errorTitle"_s), u"text"_s).toString(), u"Cannot process audio"_s);
    EXPECT_EQ(QQmlProperty::read(ui.find(u"errorMessage"_s), u"text"_s).toString(), u"Something went wrong."_s);
    capture->calls.clear();
    ui.click(u"tryAgain"_s);
    settle();
    EXPECT_EQ(capture->calls, QStringList{u"begin folder=- notebook=-"_s});
}

TEST(CaptureScreenView, BackOnTheCaptureRouteLeavesWhileTheRecordingGoesOn)
{
    auto capture = std::make_shared<FakeCaptureController>(CaptureState().copyWith({.stage = CaptureStage::recording}));
    const auto fake = [capture] { return std::shared_ptr<CaptureController>(capture); };
    QmlHarness ui({captureControllerProvider.overrideWith(fake)}, QSize(700, 700));
    ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
    // The test needs location() from the real router, so the provider's interface is cast back to
    // it.
    const auto router = std::dynamic_pointer_cast<AppRouter>(ui.container().read(routerProvider));
    ASSERT_TRUE(router);
    router->push(u"/capture"_s);
    settle();
    ASSERT_TRUE(ui.container().read(captureScreenActiveProvider));

    auto popping = router->maybePop();
    // The pop is refused although the page does leave: its guard runs back, which pops by itself.
    // The location is therefore read only after settling.
    EXPECT_FALSE(syncWait(std::move(popping))) << "the page itself leaves, through back";
    settle();
    EXPECT_EQ(router->location(), u"/"_s);
    EXPECT_FALSE(ui.container().read(captureScreenActiveProvider));
    // Checked after the page has gone, so it also covers the teardown: neither a discard nor a
    // cancel reached the recording.
    EXPECT_TRUE(capture->calls.isEmpty()) << capture->calls.join(u", ").toStdString();
}
