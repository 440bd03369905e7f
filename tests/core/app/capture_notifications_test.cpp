#include "core/app/capture_notifications.h"

#include "support/fake_notification_server.h"
#include "support/rerun_in_child.h"
#include "support/sync_wait.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::syncWait;
using orvane::test::FakeNotificationServer;
using orvane::test::waitUntil;

// These tests never touch the desktop's own notification service. Each one starts this test
// binary again, filtered to itself, inside a private session bus (dbus-run-session), where the
// test itself plays the notification service on a second bus connection.

namespace {

const char kChildVariable[] = "ORVANE_NOTIFICATIONS_CHILD";

bool isChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

// Runs this test again inside a private session bus, or on `busAddress` when one is given, and
// checks that it ran there and passed.
void runInPrivateBus(const QString &busAddress = {})
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No service files: nothing on the private bus starts by activation.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), scratch.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), scratch.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (busAddress.isEmpty()) {
        orvane::test::rerunInChild(env, orvane::test::ChildBus::privateSession);
    } else {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        orvane::test::rerunInChild(env, orvane::test::ChildBus::inherited);
    }
}

} // namespace

namespace {

// Makes sure every message sent so far on `senders` has reached this process's session
// connection: the bus serves each connection's messages in order, so a round trip on each sender
// and then on the receiver puts everything sent before into the receiver's queue.
void flushBus(const QList<QDBusConnection> &senders)
{
    const auto ping = [](QDBusConnection bus) {
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    };
    for (const QDBusConnection &sender : senders)
        ping(sender);
    ping(QDBusConnection::sessionBus());
    QCoreApplication::processEvents();
}

class Notifications : public ::testing::Test
{
protected:
    void SetUp() override { CaptureNotifications::resetForTesting(); }
    void TearDown() override { CaptureNotifications::resetForTesting(); }
};

} // namespace

TEST_F(Notifications, ReadyAndFailedTextsReachTheServiceInitialisedOnce)
{
    if (!isChild())
        return runInPrivateBus();
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());

    // Two at once, then one more: the service is prepared once.
    auto first = CaptureNotifications::showReady(QStringLiteral("  Plan "));
    auto second = CaptureNotifications::showReady(QStringLiteral(" \t\u00a0 "));
    syncWait(std::move(first));
    syncWait(std::move(second));
    syncWait(CaptureNotifications::showFailed());
    EXPECT_EQ(server.capabilityCalls, 1);
    EXPECT_TRUE(CaptureNotifications::isInitialised());

    ASSERT_EQ(server.shown.size(), 3);
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("Note ready"));
    EXPECT_EQ(server.shown[1].summary, QStringLiteral("Note ready"));
    // The two ready notifications raced each other; either may have arrived first.
    QStringList readyBodies{server.shown[0].body, server.shown[1].body};
    readyBodies.sort();
    EXPECT_EQ(readyBodies, (QStringList{QStringLiteral("Plan"), QStringLiteral("Your note is ready.")}));
    EXPECT_EQ(server.shown[2].summary, QStringLiteral("Processing didn\u2019t finish"));
    EXPECT_EQ(server.shown[2].body, QStringLiteral("Your note couldn\u2019t be processed."));
    for (const auto &shown : server.shown) {
        EXPECT_EQ(shown.appName, QStringLiteral("Orvane"));
        EXPECT_EQ(shown.replacesId, 7001u);
        EXPECT_TRUE(shown.actions.contains(QStringLiteral("default")));
        EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("orvane"));
    }
}

TEST_F(Notifications, AServiceThatReadsMarkupGetsTheTitleEscaped)
{
    if (!isChild())
        return runInPrivateBus();
    FakeNotificationServer server({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
    ASSERT_TRUE(server.start());
    syncWait(CaptureNotifications::showReady(QStringLiteral("Q&A <draft>")));
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].body, QStringLiteral("Q&amp;A &lt;draft&gt;"));
}

TEST_F(Notifications, AClickRestoresShowsAndFocusesTheWindow)
{
    if (!isChild())
        return runInPrivateBus();
    FakeNotificationServer server;
    ASSERT_TRUE(server.start());
    // Maximised before it was minimised: it comes back maximised.
    QWindow window;
    window.resize(320, 240);
    window.setWindowStates(Qt::WindowMaximized | Qt::WindowMinimized);
    window.setVisible(true);
    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == &other; }));
    CaptureNotifications::setWindowAccessor([&window] { return &window; });
    syncWait(CaptureNotifications::showReady(QStringLiteral("Plan")));

    // Clicks on other notifications, and signals from anyone but the service, change nothing.
    server.click(42, QStringLiteral("default"));
    QDBusConnection impostor =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-impostor"));
    FakeNotificationServer::emitActionInvoked(impostor, 7001, QStringLiteral("default"));
    flushBus({QDBusConnection(QStringLiteral("fake-notification-server")), impostor});
    QDBusConnection::disconnectFromBus(QStringLiteral("notification-impostor"));
    EXPECT_TRUE(window.windowStates() & Qt::WindowMinimized);

    server.click(7001, QStringLiteral("default"));
    EXPECT_TRUE(waitUntil([&] {
        return window.windowStates() == Qt::WindowMaximized && window.isVisible()
               && QGuiApplication::focusWindow() == &window;
    })) << "states " << int(window.windowStates()) << " visible " << window.isVisible();
}

TEST_F(Notifications, WithoutAServiceNothingFailsAndNothingShows)
{
    if (!isChild())
        return runInPrivateBus();
    // The private bus has no notification service.
    EXPECT_NO_THROW(syncWait(CaptureNotifications::registerWindowsActivation()));
    EXPECT_TRUE(CaptureNotifications::isInitialised()) << "an error answer still counts as prepared";
    EXPECT_NO_THROW(syncWait(CaptureNotifications::showReady(QStringLiteral("Plan"))));
    EXPECT_NO_THROW(syncWait(CaptureNotifications::showFailed()));
}

TEST_F(Notifications, WithoutABusTheNextNotificationTriesAgain)
{
    if (!isChild()) {
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        return runInPrivateBus(QStringLiteral("unix:path=") + scratch.filePath(QStringLiteral("no-such-bus")));
    }
    EXPECT_NO_THROW(syncWait(CaptureNotifications::showReady(QStringLiteral("Plan"))));
    EXPECT_FALSE(CaptureNotifications::isInitialised());
    EXPECT_NO_THROW(syncWait(CaptureNotifications::showFailed()));
}

