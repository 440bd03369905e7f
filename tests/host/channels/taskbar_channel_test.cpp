/*
 * Checks how the recording state reaches the desktop: the badge image, its size for a window
 * scale, the window's icon and title, and the launcher entry signal on the session bus. The
 * fixture's helper sends the channel call and expects a null success, so the tests themselves look
 * at side effects. Tests that show the badge with a main window run in a child process, where a
 * second bus connection plays the dock. Signals arrive through the event loop and are waited for,
 * while icon and title are read straight after the call.
 */
#include "channel_test_support.h"

#include "channels/recording_overlay.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QPixmap>

using namespace orvane;

namespace {

const QString kTaskbar = QStringLiteral("app.orvane/taskbar");
const QString kSetRecording = QStringLiteral("setRecording");
// Holds no alpha, so a sampled pixel is masked with 0xFFFFFF or this value is joined with
// 0xFF000000 before they are compared.
constexpr QRgb kRed = 0xE53E42;

TEST(HostChannelTaskbarBadge, IsAnAntiAliasedRedDiscWithStraightAlpha)
{
    const QImage badge = MakeRecordingOverlayIcon(16);
    ASSERT_EQ(badge.size(), QSize(16, 16));
    EXPECT_EQ(badge.format(), QImage::Format_ARGB32);
    struct Pixel {
        int x, y;
        int alpha;
    };
    // The centres of pixels (0, 7) and (8, 15) both lie about 7.517 from the disc's centre (8, 8).
    // With a radius of 8 that leaves 0.483 of coverage, and 0.483 × 255 gives 123.
    for (const Pixel p : {Pixel{0, 0, 0}, Pixel{7, 7, 255}, Pixel{0, 7, 123}, Pixel{15, 15, 0}, Pixel{8, 15, 123}}) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << "," << p.y << ")");
        const QRgb pixel = badge.pixel(p.x, p.y);
        EXPECT_EQ(qAlpha(pixel), p.alpha);
        // Not premultiplied: even a transparent pixel keeps the colour.
        EXPECT_EQ(pixel & 0xFFFFFF, kRed);
    }
    EXPECT_EQ(MakeRecordingOverlayIcon(3).size(), QSize(8, 8)) << "at least 8 pixels";
}

TEST(HostChannelTaskbarBadge, SizeFollowsTheWindowScale)
{
    // The size is 16 times the scale, so 1.25 gives 20. A zero or negative scale falls back to 16.
    const std::pair<qreal, int> cases[] = {{1.0, 16}, {1.25, 20}, {1.5, 24}, {2.0, 32}, {0.0, 16}, {-1.0, 16}};
    for (const auto &[ratio, size] : cases)
        EXPECT_EQ(OverlayIconSize(ratio), size) << ratio;
}

class HostChannelTaskbar : public test::HostChannelFixture
{
protected:
    void setRecording(const QVariant &arguments)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on with its own
        // checks.
        const auto result = call(kTaskbar, kSetRecording, arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, MethodResult::Kind::Success);
        EXPECT_TRUE(result->value.isNull());
    }

    static QVariantMap on(bool value) { return {{QStringLiteral("on"), value}}; }
};

TEST_F(HostChannelTaskbar, WithoutAMainWindowAnswersNullAndDoesNothing)
{
    RegisterNativeChannels(messengers.hostSide(), nullptr);
    setRecording(on(true));
    EXPECT_TRUE(window.icon().isNull());
}

// The dock's side of the launcher entry, on a bus connection of its own.
class LauncherListener : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival, so index 2 is the third signal since the listener was connected.
    QList<std::pair<QString, QVariantMap>> updates;

public Q_SLOTS:
    void update(const QString &appUri, const QVariantMap &properties) { updates.append({appUri, properties}); }
};

// Converts to straight ARGB, so a sampled pixel compares directly with a qRgb value.
QImage iconImage(const QWindow &window, int side)
{
    return window.icon().pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(HostChannelTaskbar, RecordingBadgesTheWindowIconAndTheLauncherEntry)
{
    // The parent process starts this same test again as the named child and returns; the rest of
    // the body runs in the child.
    if (!test::isChild("launcher")) {
        test::expectChildPasses("launcher", QProcessEnvironment::systemEnvironment(), true);
        return;
    }
    QDBusConnection dock = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock"));
    ASSERT_TRUE(dock.isConnected());
    LauncherListener listener;
    // The empty service and path match any sender, so the test need not know the host's bus name
    // or object path.
    ASSERT_TRUE(dock.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));

    QPixmap blue(64, 64);
    blue.fill(Qt::blue);
    const QIcon own(blue);
    window.setIcon(own);

    setRecording(on(true));
    ASSERT_TRUE(test::waitUntil([&] { return listener.updates.size() == 1; }));
    EXPECT_EQ(listener.updates.at(0).first, QStringLiteral("application://orvane.desktop"));
    EXPECT_EQ(listener.updates.at(0).second.value(QStringLiteral("count")).toLongLong(), 1);
    EXPECT_EQ(listener.updates.at(0).second.value(QStringLiteral("count-visible")), QVariant(true));
    // At 1.0 the badge is 16 pixels on a 32-pixel icon: the icon stays, the corner turns red.
    const QImage badged = iconImage(window, 32);
    ASSERT_EQ(badged.size(), QSize(32, 32));
    EXPECT_EQ(badged.pixel(4, 4), qRgb(0, 0, 255));
    // A 16-pixel badge in the lower right corner spans 16 to 31 on both axes, so (24, 24) falls in
    // its middle and (4, 4) well outside.
    EXPECT_EQ(badged.pixel(24, 24), 0xFF000000 | kRed);

    // Recording again keeps the icon to restore.
    setRecording(on(true));
    setRecording(on(false));
    // On, on and off make three signals: a repeated "on" is sent again even though the badge
    // already shows.
    ASSERT_TRUE(test::waitUntil([&] { return listener.updates.size() == 3; }));
    EXPECT_EQ(listener.updates.at(2).second.value(QStringLiteral("count-visible")), QVariant(false));
    // Equal cache keys show that the very icon set above came back, not a redrawn copy of it.
    EXPECT_EQ(window.icon().cacheKey(), own.cacheKey());

    // A window without an icon of its own gets none back; "off" without a badge still clears the
    // launcher entry.
    window.setIcon(QIcon());
    setRecording(on(true));
    const QImage alone = iconImage(window, 32);
    EXPECT_EQ(qAlpha(alone.pixel(4, 4)), 0);
    EXPECT_EQ(alone.pixel(24, 24), 0xFF000000 | kRed);
    // A value that is not a bool counts as off, so the text "yes" removes the badge.
    setRecording(QVariantMap{{QStringLiteral("on"), QStringLiteral("yes")}});
    EXPECT_TRUE(window.icon().isNull());
    setRecording(on(false));
    // Three more calls since the last wait: on, the text value and off.
    ASSERT_TRUE(test::waitUntil([&] { return listener.updates.size() == 6; }));
    EXPECT_EQ(listener.updates.at(5).second.value(QStringLiteral("count-visible")), QVariant(false));
}

class ReviewFixTaskbarRecordingText : public HostChannelTaskbar
{
};

TEST_F(ReviewFixTaskbarRecordingText, TheWindowSaysRecordingWhileTheBadgeShows)
{
    // In a private session: the launcher signal must not reach the desktop's own dock.
    if (!test::isChild("recording-text")) {
        test::expectChildPasses("recording-text", QProcessEnvironment::systemEnvironment(), true);
        return;
    }
    window.setTitle(QStringLiteral("Orvane"));
    setRecording(on(true));
    EXPECT_EQ(window.title(), QStringLiteral("Orvane \u2014 Recording"));
    setRecording(on(true));
    EXPECT_EQ(window.title(), QStringLiteral("Orvane \u2014 Recording")) << "said once";
    setRecording(on(false));
    EXPECT_EQ(window.title(), QStringLiteral("Orvane"));

    // A title the application sets while recording is its own and stays.
    setRecording(on(true));
    window.setTitle(QStringLiteral("Orvane \u2014 Weekly sync"));
    // The title from before recording was "Orvane"; putting it back here would overwrite the newer
    // one.
    setRecording(on(false));
    EXPECT_EQ(window.title(), QStringLiteral("Orvane \u2014 Weekly sync"));
}

} // namespace

#include "taskbar_channel_test.moc"
