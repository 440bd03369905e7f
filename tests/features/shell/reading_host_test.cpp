// The reading host: which view fills the right pane for which pane state, the keys that give
// each note and mode a fresh view, and what the editors' callbacks do to the pane state.

#include "features/shell/reading_host_model.h"

#include "router/keyed_view.h"
#include "router/pane_layout.h"

#include "support/ui/qml_harness.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

// The order is settings panes, then a capture, then a new note, then the selected note in its
// mode, then the placeholder. The table fills in lower-ranked inputs next to the winning one, so a
// rule tried in the wrong order shows up as the wrong view.
TEST(ReadingHost, TheFirstRuleThatAppliesChoosesTheView)
{
    const CaptureInPaneRequest capture{.reopen = false, .target = NewNoteTarget{.notebookId = u"b"_s}};
    const ComposeTarget compose{.folderId = u"f"_s, .notebookId = u"b"_s};
    // Inputs that a case doesn't name keep their defaults. That is why a selected note with no
    // mode gives the reading view.
    struct Case {
        const char *name;
        ReadingHostInputs inputs;
        QString type;
        QString key;
    };
    // Keys for a note carry both the mode and the id, so changing either one gives a new key:
    // "read-n1" becomes "edit-n1" in another mode. A mode on its own, with no note selected,
    // counts for nothing.
    const Case cases[] = {
        {"nothing selected", {}, u"EmptyDetailPlaceholder"_s, u"empty"_s},
        {"nothing selected on /settings", {.settingsRoute = true}, u"EmptyDetailPlaceholder"_s, u"empty-settings"_s},
        {"a note", {.selectedNote = u"n1"_s}, u"NoteReadingPane"_s, u"read-n1"_s},
        {"a note in edit mode", {.selectedNote = u"n1"_s, .mode = PaneMode::edit}, u"OrvaneEditor"_s, u"edit-n1"_s},
        {"a note's versions", {.selectedNote = u"n1"_s, .mode = PaneMode::versionHistory},
         u"VersionHistoryScreen"_s, u"versions-n1"_s},
        {"edit mode without a note", {.mode = PaneMode::edit}, u"EmptyDetailPlaceholder"_s, u"empty"_s},
        {"a new note over an edited note", {.compose = compose, .selectedNote = u"n1"_s, .mode = PaneMode::edit},
         u"OrvaneEditor"_s, u"compose"_s},
        {"a capture over a new note", {.capture = capture, .compose = compose, .selectedNote = u"n1"_s},
         u"CaptureScreen"_s, u"capture-pane"_s},
        {"settings over a capture", {.settingsPanes = {SettingsPane::general}, .capture = capture},
         u"SettingsGeneralScreen"_s, u"settings-general"_s},
        {"the top settings pane", {.settingsPanes = {SettingsPane::general, SettingsPane::trash}},
         u"TrashScreen"_s, u"settings-trash"_s},
    };
    for (const Case &c : cases) {
        // Adds the case's name to a failure, which the loop's line number alone would not tell.
        SCOPED_TRACE(c.name);
        const ReadingHostView view = readingHostView(c.inputs);
        EXPECT_EQ(view.type, c.type);
        EXPECT_EQ(view.key, c.key);
    }
}

TEST(ReadingHost, EachViewGetsTheArgumentsOfItsKind)
{
    const NewNoteTarget target{.notebookId = u"b"_s, .sourcePath = u"/tmp/a.m4a"_s, .isVideo = true};
    const ReadingHostView capture =
        readingHostView({.capture = CaptureInPaneRequest{.reopen = false, .target = target}});
    EXPECT_EQ(capture.arguments.value(u"notebookId"_s), u"b"_s);
    // value() returns an invalid QVariant for a missing key as well, so this passes whether the
    // argument is absent or present without a value.
    EXPECT_EQ(capture.arguments.value(u"folderId"_s), QVariant());
    EXPECT_EQ(capture.arguments.value(u"sourcePath"_s), u"/tmp/a.m4a"_s);
    EXPECT_EQ(capture.arguments.value(u"isVideo"_s), true);
    // The target doesn't set this, so it checks the default.
    EXPECT_EQ(capture.arguments.value(u"recordHistory"_s), true);
    EXPECT_EQ(capture.arguments.value(u"reopen"_s), false);
    EXPECT_EQ(capture.arguments.value(u"inPane"_s), true);

    // Reopening carries no target, so the remaining arguments have to come from defaults and not
    // from reading an absent one.
    const ReadingHostView reopened = readingHostView({.capture = CaptureInPaneRequest{.reopen = true}});
    EXPECT_EQ(reopened.arguments.value(u"reopen"_s), true);
    EXPECT_EQ(reopened.arguments.value(u"forceLocal"_s), false);
    EXPECT_EQ(reopened.arguments.value(u"recordHistory"_s), true) << "without a target";

    const ReadingHostView read = readingHostView({.selectedNote = u"n1"_s});
    // Compares the whole map, so an argument too many fails as surely as one missing. The Trash
    // below is checked the same way.
    EXPECT_EQ(read.arguments, (QVariantMap{{u"noteId"_s, u"n1"_s}, {u"showBack"_s, false}, {u"inPane"_s, true}}));

    const ReadingHostView compose = readingHostView({.compose = ComposeTarget{.notebookId = u"b"_s}});
    EXPECT_EQ(compose.arguments.value(u"notebookId"_s), u"b"_s);
    EXPECT_EQ(compose.arguments.value(u"noteId"_s), QVariant());
    EXPECT_EQ(compose.arguments.value(u"inPane"_s), true);

    const ReadingHostView trash = readingHostView({.settingsPanes = {SettingsPane::trash}});
    EXPECT_EQ(trash.arguments, (QVariantMap{{u"inPane"_s, true}, {u"embedded"_s, true}}));
}

// Plays the calls an editor makes on its host, one after another on the same container, so each
// step starts from the state the last one left. The compose target is set again before each
// compose call, because the call clears it.
TEST(ReadingHost, TheEditorsCallbacksMoveThePaneState)
{
    ProviderContainer container;
    ReadingHostModel host;
    host.start(container);
    auto &compose = container.notifier(composeTargetProvider);

    compose.setState(ComposeTarget{});
    container.notifier(selectedNoteProvider).setState(u"n1"_s);
    container.notifier(paneModeProvider).setState(PaneMode::edit);
    // Starts from another note in edit mode, so that the new selection and the return to reading
    // are both real changes.
    host.composeSaved(u"n2"_s);
    EXPECT_FALSE(container.read(composeTargetProvider).has_value());
    EXPECT_EQ(container.read(selectedNoteProvider), u"n2"_s);
    EXPECT_EQ(container.read(paneModeProvider), PaneMode::read);

    compose.setState(ComposeTarget{});
    host.composeSaved();
    EXPECT_EQ(container.read(selectedNoteProvider), u"n2"_s) << "no id, no new selection";

    compose.setState(ComposeTarget{});
    host.composeCancelled();
    EXPECT_FALSE(container.read(composeTargetProvider).has_value());
    EXPECT_EQ(container.read(paneModeProvider), PaneMode::read);

    compose.setState(ComposeTarget{});
    // Unlike a saved note, a created one opens in edit mode, so the user moves from composing to
    // the note's own editor and can go on writing.
    host.composeCreated(u"n3"_s);
    EXPECT_FALSE(container.read(composeTargetProvider).has_value());
    EXPECT_EQ(container.read(selectedNoteProvider), u"n3"_s);
    EXPECT_EQ(container.read(paneModeProvider), PaneMode::edit);
    // The host works out its view from a posted event, so the key is current only after this. The
    // provider reads above don't need it.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(host.viewKey(), u"edit-n3"_s);
    // The editor is given the host itself, which is how it can reach the callbacks tested here.
    EXPECT_EQ(host.viewArguments().value(u"paneHost"_s).value<QObject *>(), &host);

    host.editorSaved();
    EXPECT_EQ(container.read(paneModeProvider), PaneMode::read);
    // Back to edit mode first; otherwise the check after the cancel would pass on what
    // editorSaved() left behind.
    container.notifier(paneModeProvider).setState(PaneMode::edit);
    host.editorCancelled();
    EXPECT_EQ(container.read(paneModeProvider), PaneMode::read);
}

TEST(ReadingHost, TheViewFollowsOnceEverythingThatChangesTogetherHasChanged)
{
    ProviderContainer container;
    ReadingHostModel host;
    host.start(container);
    int changes = 0;
    QObject::connect(&host, &ReadingHostModel::viewChanged, [&] { ++changes; });

    // The settings pane covers the capture, which stays open underneath until the pane is popped.
    container.notifier(settingsPaneProvider).open(SettingsPane::account);
    container.notifier(captureInPaneProvider).reopen();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(host.viewKey(), u"settings-account"_s);
    container.notifier(settingsPaneProvider).pop();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(host.viewKey(), u"capture-pane"_s) << "closing the last pane reveals the capture";

    // Three providers change before events are delivered, and the view must change once. Following
    // each change at once would show the placeholder in between, as the capture is cleared before
    // the note is selected.
    changes = 0;
    container.notifier(captureInPaneProvider).clear();
    container.notifier(paneModeProvider).setState(PaneMode::read);
    container.notifier(selectedNoteProvider).setState(u"n1"_s);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(host.viewKey(), u"read-n1"_s);

    // The route flag is remembered while a note is showing, and takes effect once the selection is
    // cleared below.
    host.setSettingsRoute(true);
    EXPECT_EQ(host.viewKey(), u"read-n1"_s) << "the route matters only to the placeholder";
    container.notifier(selectedNoteProvider).setState(std::nullopt);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(host.viewKey(), u"empty-settings"_s);
}

TEST(ReadingHost, TheHostShowsThePlaceholderAndANewKeyMakesANewView)
{
    QmlHarness ui({}, QSize(600, 500));
    ASSERT_TRUE(ui.loadFile(QUrl(u"qrc:/Orvane/features/shell/NoteReadingHost.qml"_s))) << ui.errors().toStdString();
    QQuickItem *text = ui.find(u"emptyDetailText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), u"Select a note"_s);
    ASSERT_NE(ui.find(u"grainOverlay"_s), nullptr);
    EXPECT_DOUBLE_EQ(ui.find(u"grainOverlay"_s)->opacity(), 0.035);

    // Writes the property from outside, as a parent QML item would by binding it, and the
    // placeholder's text has to follow.
    QQmlProperty::write(ui.root(), u"settingsRoute"_s, true);
    ui.settle();
    EXPECT_EQ(ui.find(u"emptyDetailText"_s)->property("text").toString(), u"Select a category"_s);

    auto *host = ui.findObject<KeyedView>(u"readingHostView"_s);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->y(), 48) << "the view keeps the frame's top inset";
    ui.container().notifier(selectedNoteProvider).setState(u"n1"_s);
    ui.settle();
    // A QPointer turns null when its item is destroyed, which lets the test check that the old
    // view really goes away.
    QPointer<QQuickItem> first = host->view();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectName(), u"noteReadingPane"_s);
    EXPECT_EQ(first->property("noteId").toString(), u"n1"_s);
    EXPECT_EQ(first->property("inPane").toBool(), true);

    ui.container().notifier(selectedNoteProvider).setState(u"n2"_s);
    ui.settle();
    // Both notes use the same view type, so only the changed key can account for a new item.
    // Reusing the old one could carry state from one note to the next.
    EXPECT_NE(host->view(), first.data());
    // Deferred deletions are delivered explicitly, since Qt otherwise holds them until control
    // returns to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the old view is gone";
    EXPECT_EQ(host->view()->property("noteId").toString(), u"n2"_s);
    // The replacement view is sized to the host as well: the window is 600 wide.
    EXPECT_EQ(host->view()->width(), 600);
}
