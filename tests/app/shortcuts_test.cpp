// The app-wide keyboard shortcuts through the root view's keys, and the print stack.

#include "app/desktop_shortcuts.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A print action that counts its calls under a name.
DesktopShortcuts::PrintCallback printer(QStringList *log, const QString &name)
{
    // The stack compares targets by pointer, so two printers are different targets even with equal
    // names. The log is held as a plain pointer and must outlive the callback.
    return std::make_shared<const std::function<void()>>([log, name] { *log << name; });
}

// Sends key events to the root view's window and reads the outcome from the recording router and
// the count of add sheets. The router is declared before the harness because the harness's
// initialiser reads it.
class Shortcuts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shortcuts keep static state that outlasts a test. It is reset before the route loads
        // because the root installs its own hook while loading, which the test then replaces.
        DesktopShortcuts::resetForTesting();
        ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
        // The root hooks the real add sheet in when it starts; the test counts instead.
        DesktopShortcuts::openAddSheet = [this] { ++addSheets; };
        // Forgets what loading "/" may have recorded, so the tests see just the navigation their
        // keys cause.
        router->clear();
    }
    void TearDown() override { DesktopShortcuts::resetForTesting(); }

    /// A press of `key` held down: the first press and `repeats` automatic repeats, then the release.
    void hold(Qt::Key key, Qt::KeyboardModifiers modifiers, int repeats)
    {
        // Sends repeats + 1 presses, with all but the first marked as automatic repeats: hold(key,
        // modifiers, 2) makes three presses and one release.
        for (int i = 0; i <= repeats; ++i) {
            QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), i > 0);
            QCoreApplication::sendEvent(ui.window(), &press);
        }
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(ui.window(), &release);
        ui.settle();
    }

    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    QmlHarness ui{{routerProvider.overrideWithValue(std::shared_ptr<Router>(router))}, QSize(1000, 700)};
    int addSheets = 0;
};

TEST_F(Shortcuts, CtrlWithOneKeyNavigatesBeforeAnythingHasTheFocus)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList navigation;
        int addSheets;
    };
    // The modifiers must match exactly: Shift, Alt or Meta on top of Ctrl turns a chord off.
    // Ctrl+S has no action, and Ctrl+P does nothing here because no view is registered for
    // printing.
    const QList<Case> cases{
        {Qt::Key_F, Qt::ControlModifier, {u"go /search"_s}, 0},
        {Qt::Key_Comma, Qt::ControlModifier, {u"go /settings"_s}, 0},
        {Qt::Key_N, Qt::ControlModifier, {}, 1},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, {}, 0},
        {Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, {}, 0},
        {Qt::Key_F, Qt::ControlModifier | Qt::MetaModifier, {}, 0},
        {Qt::Key_F, Qt::NoModifier, {}, 0},
        {Qt::Key_S, Qt::ControlModifier, {}, 0},
        {Qt::Key_P, Qt::ControlModifier, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        router->clear();
        addSheets = 0;
        ui.keyClick(c.key, c.modifiers);
        EXPECT_EQ(router->calls(), c.navigation);
        EXPECT_EQ(addSheets, c.addSheets);
    }
    // clear() drops the recorded calls but not the location, which is still the one set by
    // Ctrl+Comma, the last row that navigates.
    EXPECT_EQ(router->location(), u"/settings"_s);
}

TEST_F(Shortcuts, CtrlFReplacesAFullWindowPage)
{
    router->push(u"/note/n1"_s);
    ui.keyClick(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(router->location(), u"/search"_s);
    // The search takes the place of the whole stack, so there is no way back to the note.
    EXPECT_FALSE(router->canPop());
}

TEST_F(Shortcuts, AHeldChordRepeats)
{
    hold(Qt::Key_N, Qt::ControlModifier, 2);
    // One sheet for each of the three presses.
    EXPECT_EQ(addSheets, 3);
    hold(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, 2);
    // Still 3: automatic repeats go through the same modifier check as a first press.
    EXPECT_EQ(addSheets, 3);
}

TEST_F(Shortcuts, CtrlPPrintsTheViewRegisteredLastOnceAFrameHasPublishedIt)
{
    QStringList printed;
    const auto pane = printer(&printed, u"pane"_s);
    const auto page = printer(&printed, u"page"_s);

    DesktopShortcuts::registerPrint(pane);
    // Until a frame has published it, the previous target (none) answers.
    EXPECT_EQ(DesktopShortcuts::printTarget(), nullptr);
    ui.keyClick(Qt::Key_P, Qt::ControlModifier); // settles, which draws a frame
    EXPECT_EQ(DesktopShortcuts::printTarget(), pane);

    DesktopShortcuts::registerPrint(page);
    ui.settle();
    ui.keyClick(Qt::Key_P, Qt::ControlModifier);
    // Only "page" is here, so the first Ctrl+P printed nothing: the key was handled before the
    // frame that published the pane.
    EXPECT_EQ(printed, QStringList{u"page"_s});

    // The page over the reading pane closes: the pane's note prints again.
    DesktopShortcuts::unregisterPrint(page);
    ui.settle();
    ui.keyClick(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(printed, (QStringList{u"page"_s, u"pane"_s}));

    DesktopShortcuts::unregisterPrint(pane);
    ui.settle();
    ui.keyClick(Qt::Key_P, Qt::ControlModifier);
    // The size stays at the 2 of the earlier prints, since removing the last registration leaves
    // no target.
    EXPECT_EQ(printed.size(), 2) << "nothing registered, nothing printed";
}

TEST(ShortcutsPrintStack, UnregisterRemovesTheFirstRegistrationOnly)
{
    // This test has no fixture, so it clears the static stack itself, here and at its end.
    DesktopShortcuts::resetForTesting();
    QStringList printed;
    const auto a = printer(&printed, u"a"_s);
    const auto b = printer(&printed, u"b"_s);
    const auto stranger = printer(&printed, u"x"_s);
    // Without a window, the next turn of the event loop publishes.
    DesktopShortcuts::registerPrint(a);
    DesktopShortcuts::registerPrint(b);
    // The stack is now a, b, a from bottom to top.
    DesktopShortcuts::registerPrint(a);
    QCoreApplication::processEvents();
    EXPECT_EQ(DesktopShortcuts::printTarget(), a);

    // Taking out the lower a leaves b, a, with a on top. Had the upper one gone, a, b would remain
    // and b would be the target.
    DesktopShortcuts::unregisterPrint(a);
    QCoreApplication::processEvents();
    EXPECT_EQ(DesktopShortcuts::printTarget(), a) << "the later registration of a stays on top";
    DesktopShortcuts::unregisterPrint(a);
    QCoreApplication::processEvents();
    EXPECT_EQ(DesktopShortcuts::printTarget(), b);
    // This callback was never registered, so removing it must leave the stack as it is.
    DesktopShortcuts::unregisterPrint(stranger);
    QCoreApplication::processEvents();
    EXPECT_EQ(DesktopShortcuts::printTarget(), b);
    DesktopShortcuts::unregisterPrint(b);
    QCoreApplication::processEvents();
    EXPECT_EQ(DesktopShortcuts::printTarget(), nullptr);
    DesktopShortcuts::resetForTesting();
}

} // namespace
