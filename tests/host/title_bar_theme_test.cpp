/*
 * Checks how TitleBarThemeWatcher turns the desktop's color-scheme setting into an optional dark
 * preference, from its first read and from later change signals. A test calls connect() before it
 * builds a watcher; that links a client to the fixture's server and, when asked, puts the fake
 * settings object on the server's side. Both ends live in this process and answer asynchronously,
 * so the tests wait for a state before they compare it.
 */
#include "window/title_bar_theme.h"

#include "support/sync_wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVariant>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace orvane;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The part of the desktop portal's settings interface that the host reads.
class FakePortalSettings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Read answers with whatever this holds at that moment, so a test sets it before building its
    // watcher.
    QVariant colorScheme;
    int reads = 0;

public Q_SLOTS:
    // Q_SCRIPTABLE is what exports this slot: the object is registered with ExportScriptableSlots,
    // which passes over unmarked ones.
    Q_SCRIPTABLE QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        // Counted before the key is checked, so a read of some other setting would also move the
        // count that the start test compares exactly.
        ++reads;
        if (nameSpace != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme"))
            return QDBusVariant(QString());
        // Portals wrap the value once more than the signature says.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }
};

// A private peer-to-peer D-Bus link: the server side plays the portal, the client side is what
// the watcher talks to. No session bus is needed.
class HostStartupTitleBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isConnected()) << m_server.lastError().message().toStdString();
        // Runs when the server sees a client, not during SetUp. The stored copy of the connection
        // keeps the link open after the handler returns.
        QObject::connect(&m_server, &QDBusServer::newConnection, &m_server, [this](const QDBusConnection &connection) {
            m_portalSide.emplace(connection);
            if (m_withPortal)
                m_portalSide->registerObject(kPath, &m_portal, QDBusConnection::ExportScriptableSlots);
        });
    }

    void TearDown() override
    {
        // Qt keeps peer connections by name. Were this one left behind, the next test's
        // connectToPeer would get the old link back instead of one to its own new server.
        QDBusConnection::disconnectFromPeer(QStringLiteral("orvane-test-portal"));
        if (m_portalSide)
            QDBusConnection::disconnectFromPeer(m_portalSide->name());
    }

    QDBusConnection connect(bool withPortal = true)
    {
        // Set before connecting, because the newConnection handler reads it to decide whether to
        // register the portal object.
        m_withPortal = withPortal;
        QDBusConnection client =
            QDBusConnection::connectToPeer(m_server.address(), QStringLiteral("orvane-test-portal"));
        EXPECT_TRUE(client.isConnected()) << client.lastError().message().toStdString();
        // The client can be connected before the server's handler has run. Without this wait
        // changeColorScheme could use an empty m_portalSide, and a first read could find no
        // object.
        EXPECT_TRUE(test::waitUntil([this] { return m_portalSide.has_value(); }));
        return client;
    }

    // Wraps the value in one variant, where Read answers with two, so the watcher meets both
    // depths.
    void changeColorScheme(const QVariant &value, const QString &key = QStringLiteral("color-scheme"))
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(m_portalSide->send(signal));
    }

    FakePortalSettings m_portal;

private:
    QDBusServer m_server;
    std::optional<QDBusConnection> m_portalSide;
    bool m_withPortal = true;
};

TEST_F(HostStartupTitleBar, ReadsTheColorSchemeAtStart)
{
    struct Case {
        const char *name;
        QVariant value;
        std::optional<bool> expected;
    };
    // 0 gives a known false, just as 2 does, while text in place of the number leaves the
    // preference empty.
    const Case cases[] = {
        {"prefer dark", QVariant(uint(1)), true},
        {"prefer light", QVariant(uint(2)), false},
        {"no preference", QVariant(uint(0)), false},
        {"not a colour scheme", QVariant(QStringLiteral("dark")), std::nullopt},
    };
    const QDBusConnection bus = connect();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_portal.colorScheme = c.value;
        const int readsBefore = m_portal.reads;
        TitleBarThemeWatcher watcher(nullptr, bus);
        ASSERT_TRUE(test::waitUntil([&] { return m_portal.reads == readsBefore + 1; }));
        // A counted read shows only that the question reached the fake; the reply still has to
        // travel back. A known result can be waited for, an empty one cannot, hence the fixed
        // pause.
        if (c.expected)
            ASSERT_TRUE(test::waitUntil([&] { return watcher.prefersDark().has_value(); }));
        else // let the answer arrive
            test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(watcher.prefersDark(), c.expected);
    }
}

TEST_F(HostStartupTitleBar, FollowsChangesOfTheColorScheme)
{
    m_portal.colorScheme = uint(2);
    const QDBusConnection bus = connect();
    TitleBarThemeWatcher watcher(nullptr, bus);
    // An empty optional is not equal to false, so this waits for a real answer. The spy is made
    // afterwards to leave the first read's own signal out of its count.
    ASSERT_TRUE(test::waitUntil([&] { return watcher.prefersDark() == false; }));
    QSignalSpy changed(&watcher, &TitleBarThemeWatcher::preferenceChanged);

    changeColorScheme(uint(1), QStringLiteral("accent-color"));
    changeColorScheme(uint(1));
    ASSERT_TRUE(test::waitUntil([&] { return watcher.prefersDark() == true; }));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(HostStartupTitleBar, WithoutAPortalNothingIsKnown)
{
    const QDBusConnection bus = connect(false);
    TitleBarThemeWatcher watcher(nullptr, bus);
    QSignalSpy changed(&watcher, &TitleBarThemeWatcher::preferenceChanged);
    // The call fails with an unknown object; wait long enough for that answer to arrive.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(watcher.prefersDark().has_value());
    EXPECT_EQ(changed.count(), 0);

    // A QDBusConnection made from a name nobody opened is simply not connected, so there is no
    // reply to wait for.
    TitleBarThemeWatcher unconnected(nullptr, QDBusConnection(QStringLiteral("orvane-no-such-connection")));
    EXPECT_FALSE(unconnected.prefersDark().has_value());
}

} // namespace

#include "title_bar_theme_test.moc"
