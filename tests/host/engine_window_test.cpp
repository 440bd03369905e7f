/*
 * Exercises opening, showing and closing the main window around a placement kept in an INI file. A
 * test writes the file first, opens the window with the stub app, acts on it, closes it and reads
 * the file back through a fresh settings object. One test takes the steps of create, apply and
 * show by hand to see the geometry at the moment the window appears. The last two check that a
 * failed start leaves nothing behind and that the native channels end with the window.
 */
#include "channels/native_channels.h"
#include "host_run.h"
#include "host_test_support.h"
#include "window/engine_window.h"

#include "support/sync_wait.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

using namespace orvane;

namespace {

const QRect kDefaultRect(10, 10, 1280, 720);

class HostStartupWindow : public test::PlacementStoreTest
{
protected:
    std::unique_ptr<EngineWindow> open(QString *error = nullptr)
    {
        // The window gets a plain pointer to this store, and a second open() replaces it. A host
        // from an earlier call must be gone by then, which is why the loops below keep theirs
        // inside the loop body.
        m_settings = settings();
        return OpenMainWindow(test::stubAppPath(), m_settings.get(), error);
    }

    QString stored(const char *key) const { return settings()->value(QString::fromUtf8(key)).toString(); }

    static bool anyWindowShown()
    {
        // The list also holds windows that were created but never shown, so visibility has to be
        // checked for each.
        const auto windows = QGuiApplication::topLevelWindows();
        return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow *w) { return w->isVisible(); });
    }

private:
    std::unique_ptr<QSettings> m_settings;
};

TEST_F(HostStartupWindow, FirstRunOpensAtTheDefaultPlace)
{
    const auto host = open();
    ASSERT_NE(host, nullptr);
    QQuickWindow *window = host->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Orvane"));
    EXPECT_EQ(window->geometry(), kDefaultRect);
    EXPECT_EQ(window->minimumSize(), QSize(720, 600));
    EXPECT_EQ(window->windowStates(), Qt::WindowNoState);
}

TEST_F(HostStartupWindow, InvalidPlacementsOpenAtTheDefaultPlace)
{
    // The rows fail for different reasons: a width of 100 - 100 = 0, text in place of a number,
    // and a rectangle far off the screen.
    const std::pair<const char *, QByteArray> cases[] = {
        {"right equals left", "[General]\nWindowLeft=100\nWindowTop=80\nWindowRight=100\nWindowBottom=500\n"},
        {"left not an integer", "[General]\nWindowLeft=abc\nWindowTop=80\nWindowRight=700\nWindowBottom=500\n"},
        {"on no screen", "[General]\nWindowLeft=5000\nWindowTop=5000\nWindowRight=5600\nWindowBottom=5400\n"},
    };
    for (const auto &[name, ini] : cases) {
        SCOPED_TRACE(name);
        useIni(QString::fromUtf8(name) + QStringLiteral(".ini"));
        // The maximised flag is valid in every row, so the last check shows that a bad rectangle
        // discards the flag too.
        writeIni(ini + "WindowMaximized=1\n");
        const auto host = open();
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->window()->geometry(), kDefaultRect);
        EXPECT_FALSE(host->window()->windowStates() & Qt::WindowMaximized);
    }
}

TEST_F(HostStartupWindow, SavedPlacementIsAppliedBeforeTheWindowShows)
{
    writeIni("[General]\nWindowLeft=120\nWindowTop=90\nWindowRight=860\nWindowBottom=710\nWindowMaximized=0\n");
    const auto store = settings();
    auto host = std::make_unique<EngineWindow>(test::stubAppPath(), store.get());
    // The geometry the window has whenever it becomes visible must already be the saved one.
    ASSERT_TRUE(host->create(QStringLiteral("Orvane"), kDefaultRect.topLeft(), kDefaultRect.size()));
    QRect geometryWhenShown;
    // Connected after create(), which makes the window, and before show(), so the first change to
    // visible is caught. The null check keeps that first geometry if the signal comes again.
    QObject::connect(host->window(), &QWindow::visibleChanged, host->window(), [&](bool visible) {
        if (visible && geometryWhenShown.isNull())
            geometryWhenShown = host->window()->geometry();
    });
    EXPECT_FALSE(host->window()->isVisible());
    // Dereferenced without a check, so the text written above must stay a valid placement.
    host->applyPlacement(*LoadWindowPlacement(*settings()));
    host->show();
    // The file stores edges, not sizes: 860 - 120 = 740 wide and 710 - 90 = 620 high.
    EXPECT_EQ(geometryWhenShown, QRect(120, 90, 740, 620));
}

TEST_F(HostStartupWindow, MaximisedPlacementShowsMaximisedOverTheSavedRect)
{
    writeIni("[General]\nWindowLeft=100\nWindowTop=80\nWindowRight=700\nWindowBottom=500\nWindowMaximized=1\n");
    const auto host = open();
    ASSERT_NE(host, nullptr);
    QQuickWindow *window = host->window();
    EXPECT_TRUE(window->windowStates() & Qt::WindowMaximized);
    EXPECT_EQ(window->screen(), QGuiApplication::screenAt(QPoint(100, 80)));
    // The rectangle to return to stays at 700 - 100 = 600 by 500 - 80 = 420 while the window
    // itself is maximised.
    EXPECT_EQ(host->normalGeometry(), QRect(100, 80, 600, 420));

    // Closing writes the placement. The edges must come back as they were read, not as those of
    // the maximised window.
    window->close();
    EXPECT_EQ(stored("WindowLeft"), QStringLiteral("100"));
    EXPECT_EQ(stored("WindowTop"), QStringLiteral("80"));
    EXPECT_EQ(stored("WindowRight"), QStringLiteral("700"));
    EXPECT_EQ(stored("WindowBottom"), QStringLiteral("500"));
    EXPECT_EQ(stored("WindowMaximized"), QStringLiteral("1"));
}

TEST_F(HostStartupWindow, ClosingSavesTheNormalRectAndTheState)
{
    struct Case {
        const char *name;
        void (*act)(QQuickWindow *);
        QRect expectedNormal;
        const char *expectedMaximized;
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    // A minimised window is saved as not maximised, with its normal rectangle.
    const Case cases[] = {
        {"unchanged", [](QQuickWindow *) {}, kDefaultRect, "0"},
        {"moved and resized",
         [](QQuickWindow *w) { w->setGeometry(40, 50, 900, 640); }, QRect(40, 50, 900, 640), "0"},
        {"maximised", [](QQuickWindow *w) { w->showMaximized(); }, kDefaultRect, "1"},
        {"resized then maximised",
         [](QQuickWindow *w) {
             // A user's resize and maximise are events apart.
             w->setGeometry(30, 20, 800, 610);
             // Lets 800 by 610 settle as the normal rectangle before the state changes.
             QCoreApplication::processEvents();
             w->showMaximized();
         },
         QRect(30, 20, 800, 610), "1"},
        {"minimised", [](QQuickWindow *w) { w->showMinimized(); }, kDefaultRect, "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useIni(QString::fromUtf8(c.name) + QStringLiteral(".ini"));
        const auto host = open();
        ASSERT_NE(host, nullptr);
        c.act(host->window());
        // Delivers the pending geometry and state events, so that closing saves their outcome.
        QCoreApplication::processEvents();
        host->window()->close();
        EXPECT_FALSE(host->window()->isVisible());

        // Reading through the real loader also proves that what was saved counts as a valid
        // placement for the next start.
        const auto placement = LoadWindowPlacement(*settings());
        ASSERT_TRUE(placement.has_value());
        EXPECT_EQ(placement->normal, c.expectedNormal);
        EXPECT_EQ(stored("WindowMaximized"), QString::fromUtf8(c.expectedMaximized));
    }
}

TEST_F(HostStartupWindow, AppThatCannotStartShowsNothing)
{
    struct Case {
        const char *name;
        QString library;
        QByteArray rootQml;
    };
    // The first two rows fail at the library, the last two at the root view. An empty rootQml
    // leaves the stub's own root view in place.
    const Case cases[] = {
        {"library missing", path(QStringLiteral("data/libapp.so")), {}},
        {"entry missing", test::stubWithoutEntryPath(), {}},
        {"root view not a window", test::stubAppPath(), "import QtQuick\nItem {}\n"},
        {"root view fails to load", test::stubAppPath(), "import QtQuick\nNotAType {}\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the environment variable for rows with QML and unsets it when the iteration ends,
        // so it cannot leak into the next row or test.
        std::optional<test::StubRootQml> root;
        if (!c.rootQml.isEmpty())
            root.emplace(c.rootQml);
        QString error;
        auto settingsStore = settings();
        EXPECT_EQ(OpenMainWindow(c.library, settingsStore.get(), &error), nullptr);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(anyWindowShown());
        EXPECT_TRUE(RegisteredNativeChannels().isEmpty());
    }
}

TEST_F(HostStartupWindow, ChannelsLiveAsLongAsTheWindow)
{
    auto host = open();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(RegisteredNativeChannels().size(), 8);
    EXPECT_EQ(NativeMainWindow(), host->window());
    // Destroys the host without closing the window first: the channels and the main window pointer
    // are tied to the object's lifetime.
    host.reset();
    EXPECT_TRUE(RegisteredNativeChannels().isEmpty());
    EXPECT_EQ(NativeMainWindow(), nullptr);
}

} // namespace
