/*
 * Checks toasts in three ways: the width rule as a static function, the service without a view,
 * and the real ToastHost.qml in a harness. Toasts are shown and hidden through free functions,
 * which reach whichever ToastService is current, so a host must have completed before anything is
 * shown. Time is driven by a TestClock, and a ToastRecorder keeps the messages and the number of
 * times a toast was hidden.
 */
#include "core/theme/orvane_type.h"
#include "core/widgets/toast_service.h"
#include "support/qt_printers.h"
#include "support/ui/qml_harness.h"
#include "support/ui/test_clock.h"
#include "support/ui/toast_recorder.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// A host as the frame installs it, without a view.
class ToastTest : public ::testing::Test
{
protected:
    // Without a QML engine nothing else calls componentComplete, and until it has run the free
    // functions do not reach this host.
    ToastTest() { host.componentComplete(); }

    // Members are destroyed in reverse order, so the host goes first and the clock and recorder
    // outlive it.
    TestClock clock;
    ToastRecorder recorder;
    ToastService host;
};

const QString kLong = u"The notebook could not be exported because the folder is not writable"_s;

} // namespace

TEST(Toast, WidthFollowsTheWindowAndTheCompactMessage)
{
    const QFont font = OrvaneType::standard().ui.font();
    // The expected width is measured with the same font that is passed to widthFor, so it holds on
    // machines whose fonts differ. The text is rounded up and gets 50 for the space around it.
    const qreal moved = std::ceil(QFontMetricsF(font).horizontalAdvance(u"Note moved to the Trash"_s)) + 50;
    // The message has to lie strictly between the limits of 180 and 420; otherwise its case would
    // only repeat one of the other two.
    ASSERT_GT(moved, 180);
    ASSERT_LT(moved, 420);
    // The fixed widths begin at a window of exactly 600. Below that the result is 0, compact or
    // not, and the card takes its width from the window.
    const struct {
        qreal window;
        bool compact;
        QString message;
        qreal width;
    } cases[] = {
        {1000, false, u"Saved"_s, 420},
        {600, false, u"Saved"_s, 420},
        {1000, true, u"Saved"_s, 180},
        {1000, true, u"Note moved to the Trash"_s, moved},
        {1000, true, kLong, 420},
        {599, false, u"Saved"_s, 0},
        {599, true, u"Saved"_s, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ToastService::widthFor(c.window, c.compact, c.message, font), c.width)
            << c.window << " " << c.compact << " " << c.message.toStdString();
    }
}

TEST_F(ToastTest, HidesAfterItsDuration)
{
    const struct {
        std::chrono::milliseconds duration;
        bool withAction;
    } cases[] = {{kToastDefaultDuration, false}, {8s, true}, {kBusyToastDuration, false}};
    for (const auto &c : cases) {
        ToastOptions options{.duration = c.duration};
        if (c.withAction)
            options.action = ToastAction{u"Update"_s, [] {}};
        showOrvaneToast(u"Working"_s, options);
        // Stops one millisecond short, so that the pair of checks pins the end to the exact
        // duration.
        clock.advance(c.duration - 1ms);
        EXPECT_TRUE(host.shown()) << c.duration.count();
        clock.advance(1ms);
        EXPECT_FALSE(host.shown()) << c.duration.count() << ": an untapped action keeps it no longer";
    }
}

TEST_F(ToastTest, BusyToastShowsARingAndStaysUntilTheCallerHidesIt)
{
    showOrvaneToast(u"Exporting…"_s, {.duration = kBusyToastDuration, .leading = ToastLeading::progressRing});
    EXPECT_TRUE(host.progressRing());
    // Two minutes must still be shorter than the busy duration, so only the explicit hide can end
    // the toast here.
    clock.advance(120s);
    EXPECT_TRUE(host.shown());
    hideOrvaneToast();
    EXPECT_FALSE(host.shown());
    EXPECT_EQ(recorder.hiddenCount(), 1);
}

TEST_F(ToastTest, ANewToastReplacesTheOneOnScreenAndKeepsItsOwnTime)
{
    showOrvaneToast(u"First"_s);
    clock.advance(3s);
    showOrvaneToast(u"Second"_s);
    EXPECT_EQ(host.message(), u"Second"_s);
    EXPECT_EQ(recorder.messages(), (QStringList{u"First"_s, u"Second"_s}));
    EXPECT_EQ(recorder.hiddenCount(), 1) << "the first went away";
    // The clock is now at 4 s, but the second toast is only 1 s old. After the next 3 s it has had
    // 4 s of its own.
    clock.advance(1s);
    EXPECT_TRUE(host.shown()) << "the first toast's time ended the second";
    clock.advance(3s);
    EXPECT_FALSE(host.shown());
}

TEST_F(ToastTest, TheActionRunsOnceAndHidesTheToast)
{
    int runs = 0;
    showOrvaneToast(u"Note moved to the Trash"_s, {.action = ToastAction{u"Undo"_s, [&runs] { ++runs; }}});
    host.triggerAction();
    // The first call has already used up the action, as a double click would; the second must find
    // nothing to run.
    host.triggerAction();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(host.shown());
    clock.advance(5s);
    host.triggerAction();
    EXPECT_EQ(runs, 1);
}

TEST_F(ToastTest, AnActionThatShowsTheNextToastLeavesItOnScreen)
{
    showOrvaneToast(u"Moved"_s, {.action = ToastAction{u"Undo"_s, [] { showOrvaneToast(u"Restored"_s); }}});
    // The old toast has to be put away before its action runs; hiding it afterwards would take
    // "Restored" off the screen again.
    host.triggerAction();
    EXPECT_TRUE(host.shown());
    EXPECT_EQ(host.message(), u"Restored"_s);
}

TEST(Toast, NothingHappensBeforeTheHostExists)
{
    // Needs a clean start: a host left alive by another test would receive the toasts below.
    ASSERT_EQ(ToastService::current(), nullptr);
    ToastRecorder recorder;
    showOrvaneToast(u"Saved"_s);
    hideOrvaneToast();
    EXPECT_TRUE(recorder.shown().isEmpty());
    {
        ToastService host;
        host.componentComplete();
        // Completing the component, not just constructing it, is what the test requires before the
        // host is addressed.
        EXPECT_EQ(ToastService::current(), &host);
    }
    EXPECT_EQ(ToastService::current(), nullptr) << "a host that is gone is still addressed";
    showOrvaneToast(u"Saved"_s);
    EXPECT_TRUE(recorder.shown().isEmpty());
}

TEST(Toast, CardSitsCentredAtTheBottomOrSpansANarrowWindow)
{
    const struct {
        QSize window;
        bool compact;
        qreal width;
        qreal x;
    } cases[] = {
        {QSize(1000, 700), false, 420, 290},
        {QSize(1000, 700), true, 180, 410},
        {QSize(500, 700), false, 468, 16},
    };
    for (const auto &c : cases) {
        // Each case gets its own clock and harness, so no toast or host is carried over to the
        // next window size.
        TestClock clock;
        QmlHarness ui({}, c.window);
        ASSERT_TRUE(ui.loadFile(QUrl(u"qrc:/Orvane/core/widgets/ToastHost.qml"_s))) << ui.errors().toStdString();
        showOrvaneToast(u"Saved"_s, {.compact = c.compact});
        ui.settle();
        QQuickItem *card = ui.find(u"toastCard"_s);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(card->width(), c.width) << c.window.width() << " " << c.compact;
        // Centred, x is half of what is left: (1000 - 420) / 2 = 290 and (1000 - 180) / 2 = 410. A
        // window of 500 is below 600, so the card leaves 16 on each side and is 468 wide.
        EXPECT_EQ(card->x(), c.x);
        EXPECT_EQ(card->y() + card->height(), c.window.height() - 16);
        // At least 47, with 19 for one line of text; a lower bound, because the font decides the
        // exact height.
        EXPECT_GE(card->height(), 14 + 14 + 19) << "the message has 14 above and below";
    }
}

TEST(Toast, OnScreenTheActionRunsOnceAndABusyToastShowsItsRing)
{
    TestClock clock;
    QmlHarness ui({}, QSize(1000, 700));
    ASSERT_TRUE(ui.loadFile(QUrl(u"qrc:/Orvane/core/widgets/ToastHost.qml"_s))) << ui.errors().toStdString();
    int runs = 0;
    showOrvaneToast(u"Note moved to the Trash"_s, {.action = ToastAction{u"Undo"_s, [&runs] { ++runs; }}});
    ui.settle();
    QQuickItem *action = ui.find(u"toastAction"_s);
    ASSERT_NE(action, nullptr);
    ui.click(action);
    // The second click goes to the place of a button whose toast has already been hidden.
    ui.click(action);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(ToastService::current()->shown());

    showOrvaneToast(u"Exporting…"_s, {.duration = kBusyToastDuration, .leading = ToastLeading::progressRing});
    ui.settle();
    QQuickItem *ring = ui.find(u"toastProgressRing"_s);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->width(), 18);
    // This toast has no action, so the button of the previous one must not stay visible.
    EXPECT_FALSE(ui.find(u"toastAction"_s)->isVisible());
}
