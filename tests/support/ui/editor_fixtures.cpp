/*
 * Brings the note editor up in three scenes: a new note, the same page with its formatting help,
 * and an existing note in the pane. Each first gets the right page or pane on screen, then calls a
 * shared helper that waits for the editor to load and focuses its body. Further steps, such as
 * opening the help, need the editor that helper returns.
 */
#include "support/ui/editor_fixtures.h"

#include "core/app/run_detached.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/prompts.h"
#include "features/notes/editor/editor_controller.h"
#include "router/navigation_actions.h"
#include "router/pane_state.h"
#include "router/router.h"
#include "support/sync_wait.h"
#include "support/ui/fixture_steps.h"
#include "support/ui/qml_harness.h"

#include <QTest>

namespace orvane::test {

namespace {

// The editor shown once it has loaded, with the caret at the end of its body; null when none
// showed.
EditorController *focusedEditor(QmlHarness &ui)
{
    EditorController *editor = nullptr;
    // Searches afresh on each poll, since the editor may not exist yet, and gives up after 10
    // seconds. The lambda assigns the outer `editor`, so on success it holds the instance that
    // passed all three checks.
    const bool shown = QTest::qWaitFor(
        [&] {
            editor = ui.root()->findChild<EditorController *>();
            return editor && !editor->loading() && ui.find(QStringLiteral("editorBody"));
        },
        10000);
    if (!shown) {
        qWarning("The editor of the fixture never showed");
        return nullptr;
    }
    ui.settle();
    QQuickItem *body = ui.find(QStringLiteral("editorBody"));
    body->forceActiveFocus();
    // A cursor position equal to the length lies just past the last character; in an empty note
    // that is 0.
    body->setProperty("cursorPosition", body->property("length"));
    // Let the page's entrance finish.
    QTest::qWait(600);
    ui.settle();
    return editor;
}

// The new-note page, whatever location the scene opened.
void openCompose(QmlHarness &ui)
{
    const std::shared_ptr<Router> router = ui.container().read(routerProvider);
    // Skips the push when the scene already opened on this route, which would otherwise stack a
    // second new-note page.
    if (router->location() != u"/compose")
        router->push(QStringLiteral("/compose"));
    ui.settle();
}

} // namespace

void editorNewFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        openCompose(ui);
        focusedEditor(ui);
    });
}

void editorHelpFixture(UiFixtureContext &context, const UiFixture &demo)
{
    // The help opens on the page's own UiHost.
    context.overrides.push_back(promptsProvider.overrideWithValue(makeHostedPrompts()));
    afterDemo(context, demo, [](QmlHarness &ui) {
        openCompose(ui);
        EditorController *editor = focusedEditor(ui);
        if (!editor)
            return;
        editor->showFormattingHelp();
        waitForPrompt("The formatting help of the fixture never finished its entrance");
    });
}

void editorPaneFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        ProviderContainer &container = ui.container();
        const QString noteId = QStringLiteral("prose-1");
        // The note is opened only if the demo has not already selected it. Edit mode is set after
        // that, so it applies to this note.
        if (container.read(selectedNoteProvider) != noteId) {
            runDetached(openNote(container, noteId, {noteId}));
            ui.settle();
        }
        container.notifier(paneModeProvider).setState(PaneMode::edit);
        ui.settle();
        focusedEditor(ui);
    });
}

} // namespace orvane::test
