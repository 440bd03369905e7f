/*
 * Checks that the processing channel answers null to its calls and that keeping the screen on
 * holds at most one inhibition at the desktop. A fake screen saver on a second bus connection
 * records the calls that reach it, with cookies that show which inhibition a release belongs to.
 * The keep-awake tests run in child processes, because each needs a session bus of its own kind:
 * private with a screen saver, unreachable, or private with no screen saver at first.
 */
#include "channel_test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

using namespace orvane;

namespace {

const QString kProcessing = QStringLiteral("app.orvane/processing");

// The desktop's screen saver as the keep-awake request sees it, on a bus connection of its own.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    QStringList applications;
    // Raised before use, so the first inhibition gets cookie 41.
    uint lastCookie = 40;

public Q_SLOTS:
    // The object is registered with ExportScriptableSlots, so without Q_SCRIPTABLE this slot would
    // not be visible on the bus.
    Q_SCRIPTABLE uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(reason);
        applications.append(application);
        calls.append(QStringLiteral("Inhibit %1").arg(++lastCookie));
        return lastCookie;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { calls.append(QStringLiteral("UnInhibit %1").arg(cookie)); }
};

class HostChannelProcessing : public test::HostChannelFixture
{
protected:
    // The answer must be success with null whatever the desktop does, so each request in the tests
    // below checks that too.
    void keepScreenOn(const QVariant &arguments)
    {
        const auto result = call(kProcessing, QStringLiteral("keepScreenOn"), arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, MethodResult::Kind::Success);
        EXPECT_TRUE(result->value.isNull());
    }

    static QVariantMap on(const QVariant &value) { return {{QStringLiteral("on"), value}}; }

    // Lets any call still on its way reach the fake.
    static void settle() { test::waitUntil([] { return false; }, std::chrono::milliseconds(150)); }
};

TEST_F(HostChannelProcessing, StartAndStopAnswerNull)
{
    const std::pair<const char *, QVariant> calls[] = {
        {"start", QVariantMap{{QStringLiteral("title"), QStringLiteral("Creating your note…")},
                              {QStringLiteral("body"), QStringLiteral("Transcribing and organizing on-device.")}}},
        {"start", QVariant()},
        {"stop", QVariant()},
    };
    for (const auto &[method, arguments] : calls) {
        const auto result = call(kProcessing, QString::fromLatin1(method), arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, MethodResult::Kind::Success);
        EXPECT_TRUE(result->value.isNull());
    }
}

TEST_F(HostChannelProcessing, KeepScreenOnHoldsOneInhibitionUntilReleased)
{
    if (!test::isChild("screensaver")) {
        // On a private bus the screen saver's name is free to take, and the real desktop gets no
        // requests.
        test::expectChildPasses("screensaver", QProcessEnvironment::systemEnvironment(), true);
        return;
    }
    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
    ASSERT_TRUE(desktop.isConnected());
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                       QDBusConnection::ExportScriptableSlots));

    // Two in a row: the second comes before the desktop has answered the first.
    keepScreenOn(on(true));
    keepScreenOn(on(true));
    ASSERT_TRUE(test::waitUntil([&] { return screenSaver.calls.size() == 1; }));
    settle();
    // The inhibition is already held, so this sends nothing and the release after it is the second
    // call.
    keepScreenOn(on(true));
    keepScreenOn(on(false));
    ASSERT_TRUE(test::waitUntil([&] { return screenSaver.calls.size() == 2; }));
    settle();
    EXPECT_EQ(screenSaver.calls, (QStringList{QStringLiteral("Inhibit 41"), QStringLiteral("UnInhibit 41")}));
    EXPECT_EQ(screenSaver.applications, QStringList{QStringLiteral("Orvane")});

    // Nothing is held: another release sends nothing.
    keepScreenOn(on(false));
    settle();
    EXPECT_EQ(screenSaver.calls.size(), 2);

    // A release that comes before the desktop's answer still releases what it answers.
    keepScreenOn(on(true));
    keepScreenOn(on(false));
    ASSERT_TRUE(test::waitUntil([&] { return screenSaver.calls.size() == 4; }));
    // The first two calls belong to cookie 41, so the comparison starts after them.
    EXPECT_EQ(screenSaver.calls.mid(2), (QStringList{QStringLiteral("Inhibit 42"), QStringLiteral("UnInhibit 42")}));

    // Missing or non-bool "on" reads as false.
    const QVariant offs[] = {QVariant(), on(QVariant()), on(1), on(QStringLiteral("true")), QVariantList{true}};
    uint cookie = 42;
    for (const QVariant &off : offs) {
        SCOPED_TRACE(off.toString().toStdString());
        const qsizetype before = screenSaver.calls.size();
        // Each round takes a new inhibition first, because a release with nothing held sends no
        // call that could be seen. The first round uses cookie 43 and the fifth 47.
        keepScreenOn(on(true));
        ASSERT_TRUE(test::waitUntil([&] { return screenSaver.calls.size() == before + 1; }));
        keepScreenOn(off);
        ASSERT_TRUE(test::waitUntil([&] { return screenSaver.calls.size() == before + 2; }));
        ++cookie;
        EXPECT_EQ(screenSaver.calls.last(), QStringLiteral("UnInhibit %1").arg(cookie));
    }
}

TEST_F(HostChannelProcessing, KeepScreenOnAnswersNullWithoutADesktop)
{
    if (!test::isChild("no-bus")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No socket exists at this path, so the connection to the session bus fails.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/orvane-bus"));
        test::expectChildPasses("no-bus", env, false);
        return;
    }
    keepScreenOn(on(true));
    keepScreenOn(on(false));
    // The second pair shows that requests are still answered after the first one has failed.
    keepScreenOn(on(true));
    keepScreenOn(on(false));
}

TEST_F(HostChannelProcessing, KeepScreenOnAnswersNullWhenNoScreenSaverListens)
{
    if (!test::isChild("no-screensaver")) {
        // The bus works here, but nobody owns the screen saver's name yet.
        test::expectChildPasses("no-screensaver", QProcessEnvironment::systemEnvironment(), true);
        return;
    }
    keepScreenOn(on(true));
    // Gives the failed request time to come back before the release.
    settle();
    keepScreenOn(on(false));

    // A screen saver that starts later is asked on the next request.
    QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                       QDBusConnection::ExportScriptableSlots));
    keepScreenOn(on(true));
    // The earlier failure must not count as a held inhibition, or this request would send nothing.
    ASSERT_TRUE(test::waitUntil([&] { return screenSaver.calls.size() == 1; }));
    keepScreenOn(on(false));
    ASSERT_TRUE(test::waitUntil([&] { return screenSaver.calls.size() == 2; }));
}

} // namespace

#include "processing_channel_test.moc"
