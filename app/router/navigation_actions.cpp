/*
 * Turns a request for a note, a capture or a settings screen into a pushed route in the one-pane
 * layout, or into writes to the pane providers in the two-pane layout. Where pane content is
 * replaced by a note or a settings screen, the steps run in a fixed order: ask about unsaved
 * changes, empty the pane session, then set the new content. The content stays untouched until the
 * answer is in.
 */
#include "router/navigation_actions.h"

#include "core/widgets/prompts.h"
#include "features/capture/capture_in_pane_controller.h"
#include "router/pane_layout.h"
#include "router/router.h"

#include <QPointer>
#include <QUrl>

namespace orvane {

namespace {

// Empties the right pane of what an in-pane capture and an in-pane editor held.
void clearPaneSession(ProviderContainer &container)
{
    container.notifier(captureInPaneProvider).clear();
    discardPaneEditorSession(container);
    // Goes last: discardPaneEditorSession reads the compose target to find which draft to drop.
    container.notifier(composeTargetProvider).clear();
}

} // namespace

QString settingsPaneRoute(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("/settings/general");
    case SettingsPane::account:
        return QStringLiteral("/settings/account");
    case SettingsPane::ai:
        return QStringLiteral("/settings/ai");
    case SettingsPane::capture:
        return QStringLiteral("/settings/capture");
    case SettingsPane::feedback:
        return QStringLiteral("/settings/feedback");
    case SettingsPane::about:
        return QStringLiteral("/settings/about");
    case SettingsPane::changePassword:
        return QStringLiteral("/account/change-password");
    case SettingsPane::prompts:
        return QStringLiteral("/settings/prompts");
    case SettingsPane::trash:
        return QStringLiteral("/settings/trash");
    }
    return QStringLiteral("/settings");
}

QCoro::Task<bool> confirmDiscardPaneChanges(ProviderContainer &container)
{
    // A new note counts as editing through its compose target, whatever the pane mode says.
    const bool editing = container.read(paneModeProvider) == PaneMode::edit ||
                         container.read(composeTargetProvider).has_value();
    if (!editing || !container.read(editorDirtyProvider))
        co_return true;
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm({.message = QStringLiteral("Your unsaved changes to this note will be lost."),
                                    .confirmLabel = QStringLiteral("Discard"),
                                    .title = QStringLiteral("Discard changes?")});
    const std::optional<bool> answer = co_await asking;
    // A prompt that ends without an answer gives an empty optional, which compares unequal to true
    // and so keeps the changes.
    co_return answer == true;
}

QCoro::Task<void> openNote(ProviderContainer &container, QString noteId, QStringList order, QObject *view)
{
    // Tells "no view was given" from "the view has gone": the QPointer below is null in both
    // cases, but only the second may stop the action.
    const bool fromView = view != nullptr;
    const QPointer<QObject> caller(view);
    container.notifier(noteNavOrderProvider).setState(order);
    if (!isExpanded(container)) {
        // Encoding keeps the id one path segment: "a/b" becomes "a%2Fb".
        const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(noteId));
        container.read(routerProvider)->push(QStringLiteral("/note/") + encoded);
        co_return;
    }
    auto guarding = confirmDiscardPaneChanges(container);
    const bool allowed = co_await guarding;
    if (!allowed || (fromView && !caller))
        co_return;
    // Must run while the old note is still selected, since its id is the key of the draft to
    // discard.
    clearPaneSession(container);
    container.notifier(paneModeProvider).setState(PaneMode::read);
    container.notifier(selectedNoteProvider).setState(noteId);
}

void openCapture(ProviderContainer &container, NewNoteTarget target)
{
    if (!isExpanded(container)) {
        container.read(routerProvider)->push(QStringLiteral("/capture"), QVariant::fromValue(target));
        return;
    }
    // Only the target is cleared; the draft stays stored under its compose key.
    container.notifier(composeTargetProvider).clear();
    container.notifier(captureInPaneProvider).start(std::move(target));
}

QCoro::Task<void> openSettingsPane(ProviderContainer &container, SettingsPane pane, bool push, QObject *view)
{
    const bool fromView = view != nullptr;
    const QPointer<QObject> caller(view);
    if (!isExpanded(container)) {
        container.read(routerProvider)->push(settingsPaneRoute(pane));
        co_return;
    }
    // Nothing held by the pane is cleared on this path, so there is nothing to ask about.
    if (push) {
        container.notifier(settingsPaneProvider).push(pane);
        co_return;
    }
    auto guarding = confirmDiscardPaneChanges(container);
    const bool allowed = co_await guarding;
    if (!allowed || (fromView && !caller))
        co_return;
    clearPaneSession(container);
    container.notifier(settingsPaneProvider).open(pane);
}

} // namespace orvane
