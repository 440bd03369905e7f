// The two-pane shell: the layout switch and its widths, the narrow layout's hand-off of an
// in-pane editor, back requests, the arrow keys, closing the settings panes and the rail.

#include "features/shell/shell_controller.h"

#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "features/capture/capture_in_pane_controller.h"
#include "router/keyboard_state.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include "support/sync_wait.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/ui_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// A shell controller over a state container with a recording router at `location`.
struct Shell {
    // The order matters: the location is set before the first entry's key is read, and the key and
    // width are in place before start() binds the controller to the container. The closing
    // settle() runs whatever the start posted, so a test begins with no check pending.
    explicit Shell(double width, const QString &location = u"/"_s)
        : router(std::make_shared<RecordingRouter>())
        , container({routerProvider.overrideWithValue(std::shared_ptr<Router>(router))})
    {
        router->go(location);
        // Drops the recorded go so that calls() later holds just what the test caused. The entries
        // survive it, as the next line still reads the first one's key.
        router->clear();
        controller.setShellKey(router->entries().first().key);
        controller.setWidth(width);
        controller.start(container);
        settle();
    }

    /// Lets the checks that wait for the end of the frame run.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    // Declaration order is part of the setup. The container's override copies the router pointer,
    // so the router must be built first. Destruction runs backwards, so the controller goes while
    // the container it was started on still exists.
    std::shared_ptr<RecordingRouter> router;
    ProviderContainer container;
    ShellController controller;
};

} // namespace

// Pins the switch from both sides, 839 being narrow and 840 wide, and checks that the controller's
// own answer, the scope in the container and isExpanded() agree.
TEST(Shell, TheLayoutSwitchesAt840AndTheListColumnTakesAThird)
{
    Shell shell(839);
    EXPECT_FALSE(shell.controller.expanded());
    // A narrow shell still publishes a scope, one holding false. That differs from the
    // std::nullopt found when no shell is there, which TheScopeGoesWithTheShell checks.
    EXPECT_EQ(shell.container.read(shellScopeProvider), ShellScope{false});
    EXPECT_FALSE(isExpanded(shell.container));

    shell.controller.setWidth(840);
    EXPECT_TRUE(shell.controller.expanded());
    EXPECT_TRUE(isExpanded(shell.container)) << "views under the shell ask the shell";

    // The expected columns fit 33% of the width held between 320 and 400: 900 gives 297 and is
    // raised to 320, 1000 gives 330 as it is, and 1300 gives 429 and is cut to 400.
    const std::pair<double, double> widths[] = {{900, 320}, {1000, 330}, {1300, 400}};
    for (const auto &[width, column] : widths) {
        shell.controller.setWidth(width);
        EXPECT_NEAR(shell.controller.listColumnWidth(), column, 1e-9) << width;
    }
}

// The window is set to 700 and the shell to 1000 so that the two sources disagree: true from
// isExpanded() can then come just from the shell, and false just from the window.
TEST(Shell, TheScopeGoesWithTheShell)
{
    auto router = std::make_shared<RecordingRouter>();
    ProviderContainer container({routerProvider.overrideWithValue(std::shared_ptr<Router>(router))});
    container.notifier(windowWidthProvider).setState(700);
    {
        // The inner block ends the controller's life before the container's, so its destructor can
        // still withdraw the scope and the test can read the result afterwards.
        ShellController controller;
        controller.setWidth(1000);
        controller.start(container);
        EXPECT_TRUE(isExpanded(container));
    }
    EXPECT_EQ(container.read(shellScopeProvider), std::nullopt);
    EXPECT_FALSE(isExpanded(container)) << "the window's width answers again";
}

// Each case sets up the panes in the wide layout, narrows the shell to 839 and compares what was
// pushed and what state remains. The rows also cover panes with nothing to move: a note being
// read, an edit with no note selected, and version history.
TEST(Shell, NarrowingHandsAnInPaneEditorToItsPage)
{
    struct Case {
        const char *name;
        std::optional<ComposeTarget> compose;
        PaneMode mode;
        std::optional<QString> selected;
        QStringList navigation;
        // Pushing an existing note's editor returns the pane to read, so widening again does not
        // show the same editor twice. The other rows keep their mode, including the new note,
        // whose hand-off leaves the edited note behind it in edit.
        PaneMode modeAfter;
    };
    // Only the editor the pane shows moves: a new note hides a note's editor behind it.
    const Case cases[] = {
        {"a new note over an edited note", ComposeTarget{.folderId = u"f"_s, .notebookId = u"b"_s}, PaneMode::edit,
         u"n1"_s, {u"push /compose"_s}, PaneMode::edit},
        {"an edited note", std::nullopt, PaneMode::edit, u"n1"_s, {u"push /note/n1/edit"_s}, PaneMode::read},
        {"a note being read", std::nullopt, PaneMode::read, u"n1"_s, {}, PaneMode::read},
        {"an edit without a selection", std::nullopt, PaneMode::edit, std::nullopt, {}, PaneMode::edit},
        {"version history", std::nullopt, PaneMode::versionHistory, u"n1"_s, {}, PaneMode::versionHistory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell(1000);
        shell.container.notifier(composeTargetProvider).setState(c.compose);
        shell.container.notifier(paneModeProvider).setState(c.mode);
        shell.container.notifier(selectedNoteProvider).setState(c.selected);
        // Opened in every case, also where no editor moves, because the capture pane has to close
        // on narrowing whatever else the panes hold.
        shell.container.notifier(captureInPaneProvider).reopen();
        shell.settle();
        EXPECT_TRUE(shell.router->calls().isEmpty()) << "nothing moves in the wide layout";

        // Narrowing just schedules the hand-off. The calls are compared once before and once after
        // settle(), so a push made directly inside setWidth() would fail the first check.
        shell.controller.setWidth(839);
        EXPECT_TRUE(shell.router->calls().isEmpty()) << "the hand-off waits for the end of the frame";
        shell.settle();

        EXPECT_EQ(shell.router->calls(), c.navigation);
        EXPECT_FALSE(shell.container.read(captureInPaneProvider).has_value()) << "the capture pane closes";
        EXPECT_FALSE(shell.container.read(composeTargetProvider).has_value());
        EXPECT_EQ(shell.container.read(paneModeProvider), c.modeAfter);
        // The route text is the same /compose for any target, so the folder and notebook have to
        // travel in the entry's extra value. Without this check a hand-off that lost them would
        // still pass the comparison of calls.
        if (c.compose) {
            const NewNoteTarget target = shell.router->log().first().extra.value<NewNoteTarget>();
            EXPECT_EQ(target, (NewNoteTarget{.notebookId = u"b"_s, .folderId = u"f"_s}));
        }
        // The hand-off itself clears the compose target and may change the pane mode, which are
        // the values it reacts to. A second round of posted events shows that these changes do not
        // push another page.
        shell.settle();
        EXPECT_EQ(shell.router->calls(), c.navigation) << "one hand-off, not a second for what it changed";
    }
}

// Covers the other trigger of the hand-off: the width stays at 800 and the compose target appears.
// A default ComposeTarget names no folder or notebook but still counts as a new note, since the
// optional holds a value.
TEST(Shell, ANewNoteSetWhileNarrowMovesToItsPageAtOnce)
{
    Shell shell(800);
    shell.container.notifier(composeTargetProvider).setState(ComposeTarget{});
    shell.settle();
    EXPECT_EQ(shell.router->calls(), QStringList{u"push /compose"_s});
}

// Two stacked panes are used to show that leaving the route empties the whole stack and not just
// its top. Both stay through the first settle(), as the location is still /settings.
TEST(Shell, LeavingSettingsClosesEverySettingsPane)
{
    Shell shell(1000, u"/settings"_s);
    shell.container.notifier(settingsPaneProvider).open(SettingsPane::general);
    shell.container.notifier(settingsPaneProvider).push(SettingsPane::trash);
    shell.settle();
    EXPECT_EQ(shell.container.read(settingsPaneProvider).size(), 2) << "kept on /settings";
    EXPECT_TRUE(shell.controller.settingsRoute());

    // The location changes here, while the panes are cleared by a posted check. Code that reads
    // the stack directly after navigate() therefore still sees the old panes.
    shell.controller.navigate(u"library"_s);
    EXPECT_EQ(shell.container.read(settingsPaneProvider).size(), 2) << "cleared after the frame";
    shell.settle();
    EXPECT_TRUE(shell.container.read(settingsPaneProvider).isEmpty());
    EXPECT_FALSE(shell.controller.settingsRoute());
}

// Each row sends one back request through maybePop(), where taken tells whether the shell handled
// it. On /settings an open pane is closed with no navigation, a pushed page is popped, and a
// top-level page such as /search goes to the root. At home the request is left alone, even with a
// settings pane in the state, which is why that row keeps one pane.
TEST(Shell, BackRequestsAwayFromHomeAreTakenOver)
{
    struct Case {
        const char *name;
        QString location;
        bool pushed;
        bool settingsPane;
        bool taken;
        QStringList navigation;
        int panesLeft;
    };
    const Case cases[] = {
        {"home", u"/"_s, false, false, false, {}, 0},
        {"home with a settings pane", u"/"_s, false, true, false, {}, 1},
        {"a settings pane", u"/settings"_s, false, true, true, {}, 0},
        {"a pushed page", u"/"_s, true, false, true, {u"pop"_s}, 0},
        {"a top-level page", u"/search"_s, false, false, true, {u"go /"_s}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell(1000, c.location);
        if (c.pushed) {
            // The page is pushed after the shell has started, then the log is cleared so that the
            // expected calls hold just the pop. The settle() lets checks posted by the move finish
            // before the back request.
            shell.router->push(u"/notebook/all"_s);
            shell.router->clear();
            shell.settle();
        }
        if (c.settingsPane)
            shell.container.notifier(settingsPaneProvider).setState({SettingsPane::general});
        EXPECT_EQ(syncWait(shell.router->maybePop()), c.taken);
        EXPECT_EQ(shell.router->calls(), c.navigation);
        EXPECT_EQ(shell.container.read(settingsPaneProvider).size(), c.panesLeft);
    }
}

// With the order a, b, c, right moves b to c and left moves b to a. At either end the selection
// stays but the key still counts as handled, so it does not go on to something else. Modifiers,
// key repeats, the other pane modes, an open new note and a selection outside the order all leave
// the key unhandled and the selection as it was.
TEST(Shell, ArrowKeysStepThroughTheListOrder)
{
    struct Case {
        const char *name;
        int key;
        int modifiers;
        bool repeat;
        PaneMode mode;
        bool compose;
        QString selected;
        bool handled;
        QString after;
    };
    // A null string stands for no selection in the table. It becomes std::nullopt when the state
    // is set, and value_or() turns std::nullopt back into it for the comparison.
    const QString none;
    const Case cases[] = {
        {"right", Qt::Key_Right, 0, false, PaneMode::read, false, u"b"_s, true, u"c"_s},
        {"left", Qt::Key_Left, 0, false, PaneMode::read, false, u"b"_s, true, u"a"_s},
        {"right at the end", Qt::Key_Right, 0, false, PaneMode::read, false, u"c"_s, true, u"c"_s},
        {"left at the start", Qt::Key_Left, 0, false, PaneMode::read, false, u"a"_s, true, u"a"_s},
        {"another key", Qt::Key_Down, 0, false, PaneMode::read, false, u"b"_s, false, u"b"_s},
        {"with Ctrl", Qt::Key_Right, Qt::ControlModifier, false, PaneMode::read, false, u"b"_s, false, u"b"_s},
        {"with Shift", Qt::Key_Left, Qt::ShiftModifier, false, PaneMode::read, false, u"b"_s, false, u"b"_s},
        {"a key repeat", Qt::Key_Right, 0, true, PaneMode::read, false, u"b"_s, false, u"b"_s},
        {"in edit mode", Qt::Key_Right, 0, false, PaneMode::edit, false, u"b"_s, false, u"b"_s},
        {"in version history", Qt::Key_Right, 0, false, PaneMode::versionHistory, false, u"b"_s, false, u"b"_s},
        {"while a new note is written", Qt::Key_Right, 0, false, PaneMode::read, true, u"b"_s, false, u"b"_s},
        {"a note not in the order", Qt::Key_Right, 0, false, PaneMode::read, false, u"x"_s, false, u"x"_s},
        {"no selection", Qt::Key_Right, 0, false, PaneMode::read, false, none, false, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell(1000);
        shell.container.notifier(noteNavOrderProvider).setState({u"a"_s, u"b"_s, u"c"_s});
        shell.container.notifier(selectedNoteProvider).setState(
            c.selected.isEmpty() ? std::nullopt : std::optional(c.selected));
        shell.container.notifier(paneModeProvider).setState(c.mode);
        if (c.compose)
            shell.container.notifier(composeTargetProvider).setState(ComposeTarget{});
        EXPECT_EQ(shell.controller.handleArrowKey(c.key, c.modifiers, c.repeat), c.handled);
        EXPECT_EQ(shell.container.read(selectedNoteProvider).value_or(QString()), c.after);
    }
}

// The first part checks the mapping from location to rail entry, where home and the pages below
// /notebook all light up library. The second part goes the other way, from a chosen entry to a
// location.
TEST(Shell, TheRailFollowsAndReplacesTheLocation)
{
    const std::pair<QString, QString> entries[] = {
        {u"/"_s, u"library"_s},           {u"/notebook/all"_s, u"library"_s},
        {u"/notebook/b/folder/f"_s, u"library"_s}, {u"/search"_s, u"search"_s},
        {u"/trash"_s, u"trash"_s},        {u"/settings"_s, u"settings"_s},
    };
    for (const auto &[location, entry] : entries)
        EXPECT_EQ(ShellController::entryForLocation(location), entry) << location.toStdString();

    Shell shell(1000);
    shell.router->push(u"/notebook/all"_s);
    shell.router->clear();
    // Starting from a pushed page shows that the rail uses go and not push, so pages do not pile
    // up behind it. The fifth entry, unknown, adds no call, which leaves four, and the active
    // entry stays at library from the step before.
    for (const QString &entry : {u"search"_s, u"trash"_s, u"settings"_s, u"library"_s, u"unknown"_s}) {
        shell.controller.navigate(entry);
        shell.settle();
    }
    EXPECT_EQ(shell.router->calls(), (QStringList{u"go /search"_s, u"go /trash"_s, u"go /settings"_s, u"go /"_s}));
    EXPECT_EQ(shell.controller.activeEntry(), u"library"_s);
}

namespace {

/// The shell view in a window of `width`.
struct ShellView {
    // The shell's QML needs the key of its own router entry, so the router is taken from the
    // harness's container before the file is loaded. The cast is there because the provider hands
    // out the Router interface. Tests assert loaded first, as the items they look up come from
    // that file.
    explicit ShellView(int width)
        : ui({}, QSize(width, 700))
    {
        auto router = std::dynamic_pointer_cast<AppRouter>(ui.container().read(routerProvider));
        loaded = ui.loadFile(QUrl(u"qrc:/Orvane/features/shell/OrvaneShell.qml"_s),
                             {{u"shellKey"_s, router->entries().first().key}});
    }

    // Visibility alone is not enough: an item squeezed to zero width can still report itself
    // visible, so the width is checked too. A name that is not found counts as not shown.
    bool shows(const QString &name) const
    {
        QQuickItem *item = ui.find(name);
        return item && item->isVisible() && item->width() > 0;
    }

    QmlHarness ui;
    bool loaded = false;
};

} // namespace

// Loads the view on both sides of the switch, then measures the columns at 900 and narrows that
// same view, so a live change is covered as well as a fresh load.
TEST(Shell, TheViewShowsTheRailAndTheReadingHostFrom840)
{
    ShellView narrow(839);
    ASSERT_TRUE(narrow.loaded) << narrow.ui.errors().toStdString();
    EXPECT_FALSE(narrow.shows(u"navRail"_s));
    EXPECT_FALSE(narrow.shows(u"readingHost"_s));
    EXPECT_EQ(narrow.ui.find(u"listColumn"_s)->width(), 839);
    EXPECT_EQ(QQmlProperty::read(narrow.ui.find(u"shellStack"_s), u"pageTopInset"_s).toDouble(), 48);

    ShellView wide(840);
    ASSERT_TRUE(wide.loaded) << wide.ui.errors().toStdString();
    EXPECT_TRUE(wide.shows(u"navRail"_s));
    EXPECT_TRUE(wide.shows(u"readingHost"_s));
    EXPECT_EQ(wide.ui.find(u"navRail"_s)->width(), 68);
    EXPECT_EQ(QQmlProperty::read(wide.ui.find(u"shellStack"_s), u"pageTopInset"_s).toDouble(), 24);

    ShellView column(900);
    ASSERT_TRUE(column.loaded) << column.ui.errors().toStdString();
    QQuickItem *list = column.ui.find(u"listColumn"_s);
    // The columns add up from the left: the rail takes 68, the list 320, so the divider sits at
    // 388. The divider is 1 wide, which puts the reading host at 389 with the remaining 511.
    EXPECT_EQ(list->x(), 68);
    EXPECT_EQ(list->width(), 320);
    EXPECT_EQ(column.ui.find(u"paneDivider"_s)->x(), 388);
    EXPECT_EQ(column.ui.find(u"readingHost"_s)->mapToScene({0, 0}).x(), 389);
    EXPECT_EQ(column.ui.find(u"readingHost"_s)->width(), 900 - 389);

    column.ui.resize(QSize(700, 700));
    column.ui.settle();
    EXPECT_FALSE(column.shows(u"navRail"_s));
    EXPECT_EQ(column.ui.find(u"listColumn"_s)->width(), 700);
}

// Sends real key events through the window, unlike ArrowKeysStepThroughTheListOrder, which calls
// handleArrowKey() itself. Focus sits on an item inside the shell, so the key has to travel up
// from there.
TEST(Shell, ArrowKeysReachTheShellFromAFocusedViewInside)
{
    ShellView view(1000);
    ASSERT_TRUE(view.loaded) << view.ui.errors().toStdString();
    ProviderContainer &container = view.ui.container();
    container.notifier(noteNavOrderProvider).setState({u"a"_s, u"b"_s});
    container.notifier(selectedNoteProvider).setState(u"a"_s);
    view.ui.find(u"listColumn"_s)->forceActiveFocus();

    view.ui.keyClick(Qt::Key_Right);
    EXPECT_EQ(container.read(selectedNoteProvider), u"b"_s);
    // The selection is at b, where a plain left would move to a. Staying at b therefore shows that
    // Ctrl was respected and not that the list had ended.
    view.ui.keyClick(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(container.read(selectedNoteProvider), u"b"_s);

    // A text field at its start leaves the left arrow alone, and so does the shell; a read-only
    // one is no place for typing.
    QQmlComponent field(&view.ui.engine());
    field.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
    auto *input = qobject_cast<QQuickItem *>(field.create());
    ASSERT_NE(input, nullptr) << field.errorString().toStdString();
    // The two parents do different jobs: setParent() gives the list column ownership of the
    // created object, and setParentItem() places it in the scene, without which it could not take
    // key focus.
    input->setParent(view.ui.find(u"listColumn"_s));
    input->setParentItem(view.ui.find(u"listColumn"_s));
    input->forceActiveFocus();
    ASSERT_TRUE(focusIsInEditable());
    view.ui.keyClick(Qt::Key_Left);
    EXPECT_EQ(container.read(selectedNoteProvider), u"b"_s);
    // With the same field, focus and key, read-only is the one thing that changes, and now the
    // left arrow steps from b to a.
    input->setProperty("readOnly", true);
    EXPECT_FALSE(focusIsInEditable());
    view.ui.keyClick(Qt::Key_Left);
    EXPECT_EQ(container.read(selectedNoteProvider), u"a"_s);
}

// Opens the seeded library through UiScene and checks both ends: the wide shell with nothing
// selected, and the notes behind it, read from the same container that the view uses.
TEST(Shell, TheDemoSceneOpensTheShellOverASeededLibrary)
{
    UiScene scene;
    ASSERT_TRUE(scene.open({.fixture = u"demo"_s, .route = u"/"_s, .size = QSize(1000, 700)})) << scene.error().toStdString();
    QmlHarness &ui = scene.harness();
    EXPECT_NE(ui.find(u"navRail"_s), nullptr);
    EXPECT_EQ(ui.find(u"emptyDetailText"_s)->property("text").toString(), u"Select a note"_s);
    EXPECT_TRUE(isExpanded(ui.container()));

    auto repository = ui.container().read(noteRepositoryProvider).value();
    const QList<Notebook> notebooks = syncWait(repository->getNotebooks());
    ASSERT_EQ(notebooks.size(), 4);
    const std::optional<Note> note = syncWait(repository->getNote(u"prose-1"_s));
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->style, NoteStyle::prose);
    EXPECT_EQ(note->notebookId, notebooks.first().id);
    EXPECT_EQ(note->summary.size(), 2);
    EXPECT_TRUE(note->rawTranscript.has_value());
    ASSERT_FALSE(note->blocks.isEmpty());
    EXPECT_EQ(note->blocks.first().type, NoteBlockType::paragraph);
}
